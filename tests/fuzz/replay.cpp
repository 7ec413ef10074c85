// Replays fuzz inputs without the fuzzer: every file named, or found in a
// directory named, is handed to the target once. A crash, a sanitizer report
// or a failed engine check fails the run.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

static void replay_path(const std::string& path, int* count) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        fprintf(stderr, "%s: missing\n", path.c_str());
        return;
    }
    if (S_ISDIR(st.st_mode)) {
        DIR* dir = opendir(path.c_str());
        if (dir == nullptr) return;
        std::vector<std::string> names;
        while (dirent* e = readdir(dir))
            if (e->d_name[0] != '.') names.push_back(path + "/" + e->d_name);
        closedir(dir);
        for (const std::string& name : names) replay_path(name, count);
        return;
    }
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    std::string bytes = s.str();
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    (*count)++;
}

int main(int argc, char** argv) {
    int count = 0;
    for (int i = 1; i < argc; i++) replay_path(argv[i], &count);
    printf("%d inputs replayed\n", count);
    return count > 0 ? 0 : 1;
}
