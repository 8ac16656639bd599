# make run   installs what is missing, builds and starts Duoglance
# make test  installs what is missing, builds and runs every test
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=Release

.PHONY: all deps configure build run run-cli test bench clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/window/duoglance

# The command line on the sample pair, copied into the build folder so that the difference file
# lands there and not in the repository.
run-cli: build
	@mkdir -p $(BUILD)/samples && cp samples/*.png $(BUILD)/samples/
	$(BUILD)/cli/duoglance-cli $(BUILD)/samples/scene.png $(BUILD)/samples/scene-edited.png

test: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

bench: build
	$(BUILD)/bench/engine_bench
	$(BUILD)/bench/resize_bench
	$(BUILD)/bench/cli_bench
	$(BUILD)/bench/window_bench

clean:
	rm -rf $(BUILD)
