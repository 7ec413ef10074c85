# Builds the engine as engine-testing frameworks (OpenBench and its like)
# build one from its repository: `make EXE=NAME` builds the release binary
# through CMake and leaves it at NAME (by default `yarvo` here), which they
# then check with `NAME bench`. Only cmake and a C++20 compiler are needed;
# the tests are not built.
EXE ?= yarvo
BUILD_DIR ?= build/make
CMAKE ?= cmake

.PHONY: all clean

all:
	$(CMAKE) -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DYARVO_TESTS=OFF
	+$(CMAKE) --build $(BUILD_DIR) --target yarvo
	cp $(BUILD_DIR)/yarvo $(EXE)

clean:
	rm -rf $(BUILD_DIR)
