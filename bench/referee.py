"""The rules of chess for the referees of bench/: legal moves, their SAN,
and the end of a game (mate, stalemate, fifty moves, threefold repetition,
insufficient material), so that games between other programs can be
judged without a YARVO process beside them.

A position is a Position; moves are coordinate words (e2e4, e7e8q,
castling as the king's move e1g1). Squares are 0..63, a1 = 0, h8 = 63.

    p = Position()            # the start position (or Position(fen))
    p.legal_moves()           # ['a2a3', ...]
    p = p.play('e2e4')        # a new position; the old one is kept
    Game().push('e2e4')       # None while the game goes on, else (result, reason)
"""

START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
FILES = "abcdefgh"
KNIGHT_STEPS = ((1, 2), (2, 1), (2, -1), (1, -2), (-1, -2), (-2, -1), (-2, 1), (-1, 2))
KING_STEPS = ((1, 0), (1, 1), (0, 1), (-1, 1), (-1, 0), (-1, -1), (0, -1), (1, -1))
BISHOP_DIRS = ((1, 1), (1, -1), (-1, 1), (-1, -1))
ROOK_DIRS = ((1, 0), (-1, 0), (0, 1), (0, -1))


def square_name(s):
    return FILES[s & 7] + str((s >> 3) + 1)


def square_of(name):
    return (int(name[1]) - 1) * 8 + FILES.index(name[0])


def _steps(s, steps):
    f, r = s & 7, s >> 3
    for df, dr in steps:
        if 0 <= f + df < 8 and 0 <= r + dr < 8:
            yield (r + dr) * 8 + f + df


def _ray(s, df, dr):
    f, r = (s & 7) + df, (s >> 3) + dr
    while 0 <= f < 8 and 0 <= r < 8:
        yield r * 8 + f
        f, r = f + df, r + dr


KNIGHT = [list(_steps(s, KNIGHT_STEPS)) for s in range(64)]
KING = [list(_steps(s, KING_STEPS)) for s in range(64)]
RAYS = {d: [list(_ray(s, *d)) for s in range(64)] for d in BISHOP_DIRS + ROOK_DIRS}


class Position:
    """A position: board[s] is a piece letter (white upper case) or '.'."""

    def __init__(self, fen=START_FEN):
        fields = fen.split()
        if len(fields) < 4:
            raise ValueError("FEN needs at least four fields: %r" % fen)
        self.board = ["."] * 64
        ranks = fields[0].split("/")
        if len(ranks) != 8:
            raise ValueError("FEN needs eight ranks: %r" % fen)
        for i, text in enumerate(ranks):
            f = 0
            for ch in text:
                if ch.isdigit():
                    f += int(ch)
                elif ch in "PNBRQKpnbrqk" and f < 8:
                    self.board[(7 - i) * 8 + f] = ch
                    f += 1
                else:
                    raise ValueError("bad FEN rank %r" % text)
            if f != 8:
                raise ValueError("bad FEN rank %r" % text)
        self.white = fields[1] == "w"
        self.castling = "" if fields[2] == "-" else "".join(c for c in "KQkq" if c in fields[2])
        self.ep = None if fields[3] == "-" else square_of(fields[3])
        self.halfmoves = int(fields[4]) if len(fields) > 4 else 0
        self.fullmoves = int(fields[5]) if len(fields) > 5 else 1

    def copy(self):
        p = Position.__new__(Position)
        p.board = self.board[:]
        p.white, p.castling, p.ep = self.white, self.castling, self.ep
        p.halfmoves, p.fullmoves = self.halfmoves, self.fullmoves
        return p

    def own(self, piece):
        return piece != "." and piece.isupper() == self.white

    def king(self, white):
        return self.board.index("K" if white else "k")

    def attacked(self, s, by_white):
        """Whether a piece of that colour attacks square s."""
        b = self.board
        pawn, knight, king = ("P", "N", "K") if by_white else ("p", "n", "k")
        bishops, rooks = ("B", "Q") if by_white else ("b", "q"), ("R", "Q") if by_white else ("r", "q")
        f, r = s & 7, s >> 3
        pr = r - 1 if by_white else r + 1   # the rank a pawn attacking s stands on
        if 0 <= pr < 8:
            for pf in (f - 1, f + 1):
                if 0 <= pf < 8 and b[pr * 8 + pf] == pawn:
                    return True
        if any(b[t] == knight for t in KNIGHT[s]) or any(b[t] == king for t in KING[s]):
            return True
        for dirs, sliders in ((BISHOP_DIRS, bishops), (ROOK_DIRS, rooks)):
            for d in dirs:
                for t in RAYS[d][s]:
                    if b[t] != ".":
                        if b[t] in sliders:
                            return True
                        break
        return False

    def in_check(self):
        return self.attacked(self.king(self.white), not self.white)

    def _pseudo_moves(self):
        b, white = self.board, self.white
        moves = []
        forward = 8 if white else -8
        start_rank, last_rank = (1, 7) if white else (6, 0)
        for s in range(64):
            p = b[s]
            if not self.own(p):
                continue
            kind = p.upper()
            if kind == "P":
                targets = []
                t = s + forward
                if 0 <= t < 64 and b[t] == ".":
                    targets.append(t)
                    if s >> 3 == start_rank and b[t + forward] == ".":
                        targets.append(t + forward)
                for df in (-1, 1):
                    if 0 <= (s & 7) + df < 8:
                        t = s + forward + df
                        if 0 <= t < 64 and ((b[t] != "." and not self.own(b[t])) or t == self.ep):
                            targets.append(t)
                for t in targets:
                    if t >> 3 == last_rank:
                        moves.extend((s, t, q) for q in "qrbn")
                    else:
                        moves.append((s, t, ""))
                continue
            if kind in "NK":
                for t in (KNIGHT if kind == "N" else KING)[s]:
                    if not self.own(b[t]):
                        moves.append((s, t, ""))
            if kind in "BRQ":
                dirs = (BISHOP_DIRS if kind == "B" else ROOK_DIRS if kind == "R" else BISHOP_DIRS + ROOK_DIRS)
                for d in dirs:
                    for t in RAYS[d][s]:
                        if b[t] == ".":
                            moves.append((s, t, ""))
                        else:
                            if not self.own(b[t]):
                                moves.append((s, t, ""))
                            break
            if kind == "K":
                home = 4 if white else 60
                if s == home and not self.attacked(s, not white):
                    rights = ("K", "Q") if white else ("k", "q")
                    if rights[0] in self.castling and b[s + 1] == b[s + 2] == "." \
                            and b[s + 3] == ("R" if white else "r") \
                            and not self.attacked(s + 1, not white):
                        moves.append((s, s + 2, ""))
                    if rights[1] in self.castling and b[s - 1] == b[s - 2] == b[s - 3] == "." \
                            and b[s - 4] == ("R" if white else "r") \
                            and not self.attacked(s - 1, not white):
                        moves.append((s, s - 2, ""))
        return moves

    def _make(self, move):
        s, t, promo = move
        p = self.copy()
        b = p.board
        piece = b[s]
        capture = b[t] != "."
        if piece in "Pp" and t == self.ep:
            b[t - 8 if self.white else t + 8] = "."
            capture = True
        b[t] = (promo.upper() if self.white else promo) if promo else piece
        b[s] = "."
        if piece in "Kk" and abs(t - s) == 2:   # castling: the rook jumps over
            rook_from, rook_to = (s + 3, s + 1) if t > s else (s - 4, s - 1)
            b[rook_to], b[rook_from] = b[rook_from], "."
        p.ep = (s + t) // 2 if piece in "Pp" and abs(t - s) == 16 else None
        lost = {4: "KQ", 60: "kq", 0: "Q", 7: "K", 56: "q", 63: "k"}
        p.castling = "".join(c for c in p.castling if c not in lost.get(s, "") + lost.get(t, ""))
        p.halfmoves = 0 if piece in "Pp" or capture else self.halfmoves + 1
        if not self.white:
            p.fullmoves += 1
        p.white = not self.white
        return p

    def _legal(self):
        out = []
        for m in self._pseudo_moves():
            after = self._make(m)
            if not after.attacked(after.king(self.white), after.white):
                out.append((m, after))
        return out

    def legal_moves(self):
        return [square_name(s) + square_name(t) + q for (s, t, q), _ in self._legal()]

    def play(self, word):
        """The position after a legal coordinate move; ValueError if it is not one."""
        word = word.strip().lower()
        for (s, t, q), after in self._legal():
            if square_name(s) + square_name(t) + q == word:
                return after
        raise ValueError("illegal move %r in %s" % (word, self.fen()))

    def san(self, word):
        """SAN of a legal coordinate move, with + or #."""
        legal = self._legal()
        for (s, t, q), after in legal:
            if square_name(s) + square_name(t) + q == word:
                break
        else:
            raise ValueError("illegal move %r in %s" % (word, self.fen()))
        piece = self.board[s].upper()
        if piece == "K" and abs(t - s) == 2:
            text = "O-O" if t > s else "O-O-O"
        elif piece == "P":
            capture = s & 7 != t & 7
            text = (FILES[s & 7] + "x" if capture else "") + square_name(t) + ("=" + q.upper() if q else "")
        else:
            rivals = [m for m, _ in legal if m[1] == t and m[0] != s and self.board[m[0]].upper() == piece]
            hint = ""
            if rivals:
                if all(r[0] & 7 != s & 7 for r in rivals):
                    hint = FILES[s & 7]
                elif all(r[0] >> 3 != s >> 3 for r in rivals):
                    hint = str((s >> 3) + 1)
                else:
                    hint = square_name(s)
            text = piece + hint + ("x" if self.board[t] != "." else "") + square_name(t)
        if after.in_check():
            text += "#" if not after._legal() else "+"
        return text

    def from_san(self, text):
        """The coordinate word of a SAN move (checks and annotations ignored), or None."""
        want = text.rstrip("+#!?").replace("0-0-0", "O-O-O").replace("0-0", "O-O")
        for word in self.legal_moves():
            if self.san(word).rstrip("+#") == want:
                return word
        return None

    def key(self):
        """What makes two positions the same for repetition: the en-passant
        square counts only when a capture there is legal."""
        ep = self.ep
        if ep is not None and not any(t == ep and self.board[s] in "Pp" for (s, t, _), _ in self._legal()):
            ep = None
        return ("".join(self.board), self.white, self.castling, ep)

    def insufficient_material(self):
        """No mate possible: bare kings, a single minor piece, or bishops all on one square colour."""
        rest = [(s, p) for s, p in enumerate(self.board) if p not in ".Kk"]
        if any(p in "PpRrQq" for _, p in rest):
            return False
        if len(rest) <= 1:
            return True
        if all(p in "Bb" for _, p in rest):
            return len({((s & 7) + (s >> 3)) & 1 for s, _ in rest}) == 1
        return False

    def fen(self):
        rows = []
        for r in range(7, -1, -1):
            text, empty = "", 0
            for f in range(8):
                p = self.board[r * 8 + f]
                if p == ".":
                    empty += 1
                else:
                    text += (str(empty) if empty else "") + p
                    empty = 0
            rows.append(text + (str(empty) if empty else ""))
        return "%s %s %s %s %d %d" % ("/".join(rows), "w" if self.white else "b", self.castling or "-",
                                      square_name(self.ep) if self.ep is not None else "-",
                                      self.halfmoves, self.fullmoves)


class Game:
    """A game from a position: push checks each move and finds the end."""

    def __init__(self, fen=START_FEN):
        self.position = Position(fen)
        self.moves = []
        self.seen = {self.position.key(): 1}

    def push(self, word):
        """Plays a move (ValueError if illegal); None while the game goes on,
        else (white's score 1, 0.5 or 0, reason)."""
        p = self.position = self.position.play(word)
        self.moves.append(word.strip().lower())
        key = p.key()
        self.seen[key] = self.seen.get(key, 0) + 1
        if not p._legal():
            if p.in_check():
                return (0.0, "Black mates") if p.white else (1.0, "White mates")
            return 0.5, "Stalemate"
        if p.insufficient_material():
            return 0.5, "Draw by insufficient material"
        if p.halfmoves >= 100:
            return 0.5, "Fifty move rule"
        if self.seen[key] >= 3:
            return 0.5, "Three repetitions"
        return None
