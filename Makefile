# Builds corvane-strong the way the test servers (OpenBench) do on their
# workers: "make EXE=NAME [CXX=...]" in the top directory leaves the binary
# NAME here. It drives the CMake build (Release, no tests) in a folder of its
# own; the CMake build stays the project's build for everything else.
EXE ?= corvane-strong
BUILD_DIR ?= build-make
JOBS ?= 4

.PHONY: all clean
all:
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DCMAKE_CXX_COMPILER=$(CXX)
	cmake --build $(BUILD_DIR) --target corvane-strong -j $(JOBS)
	cp $(BUILD_DIR)/corvane-strong $(EXE)

clean:
	rm -rf $(BUILD_DIR)
