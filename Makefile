# The two set-up commands: `make run` and `make test`. Both install what is
# missing, configure and build.
BUILD_DIR := build
JOBS ?= $(shell nproc)

.PHONY: run test bench format deps configure build clean

deps:
	@scripts/install-deps

configure: deps
	@cmake --preset default >/dev/null

build: configure
	@cmake --build --preset default -j $(JOBS)

run: build
	./$(BUILD_DIR)/src/app/zorvik

test: build
	ctest --preset default

bench: build
	./$(BUILD_DIR)/bench/zorvik-bench

format:
	@find src tests bench \( -name '*.cpp' -o -name '*.h' \) -print0 | xargs -0 clang-format -i

clean:
	rm -rf $(BUILD_DIR)
