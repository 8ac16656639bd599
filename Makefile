# make run   installs what is missing, builds and starts Duoglance
# make test  installs what is missing, builds and runs every test, and says why any was skipped
# (./duoglance-make TARGET does the same where make itself is not installed yet)
# make package builds the Debian package build/duoglance_VERSION_ARCH.deb
# make windows, make test-windows, make package-windows: the Windows programs, cross-compiled
# with mingw-w64, tested under Wine, and their zip
BUILD ?= build
WINDOWS_BUILD ?= build-windows
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=Release

.PHONY: all deps configure build run run-cli test package bench lint leaks clean \
        windows test-windows package-windows

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: configure
	@cmake --build $(BUILD) -j $(JOBS) --target duoglance
	$(BUILD)/window/duoglance

# The command line on the sample pair, copied into the build folder so that the difference file
# lands there and not in the repository. The pair differs, which makes the exit status 1:
# --exit-zero keeps make from taking that for a failure.
run-cli: configure
	@cmake --build $(BUILD) -j $(JOBS) --target duoglance-cli
	@mkdir -p $(BUILD)/samples && cp samples/*.png $(BUILD)/samples/
	$(BUILD)/cli/duoglance-cli --exit-zero $(BUILD)/samples/scene.png $(BUILD)/samples/scene-edited.png

# After ctest's summary, the reason of each skipped test (ctest's own says "(Skipped)" alone);
# ctest's exit status stays the target's.
test: build
	@rm -f $(BUILD)/Testing/results.xml; status=0; ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) \
	    --output-junit Testing/results.xml || status=$$?; \
	scripts/skipped-tests $(BUILD)/Testing/results.xml; exit $$status

package: build
	@cd $(BUILD) && cpack -G DEB

bench: build
	$(BUILD)/bench/engine_bench
	$(BUILD)/bench/figures_bench
	$(BUILD)/bench/resize_bench
	$(BUILD)/bench/png_writer_bench
	$(BUILD)/bench/cli_bench
	$(BUILD)/bench/window_bench

# cppcheck and clang-tidy over all our sources (make test runs the Qt-free part).
lint: build
	scripts/lint $(BUILD)

# LeakSanitizer and valgrind over the command line and a whole window session.
leaks: build
	scripts/check-leaks

# Windows: duoglance-cli.exe and the unit tests (no Wine needed to build them).
windows:
	@scripts/install-deps --windows
	@cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(WINDOWS_BUILD) -j $(JOBS)

# The unit tests under Wine, then the Windows command line against the Linux one.
test-windows: windows configure
	@cmake --build $(BUILD) -j $(JOBS) --target duoglance-cli
	@scripts/test-windows $(WINDOWS_BUILD) $(BUILD)/cli/duoglance-cli $(JOBS)

# $(WINDOWS_BUILD)/duoglance-VERSION-windows-x64.zip
package-windows: windows
	@scripts/package-windows $(WINDOWS_BUILD)

clean:
	rm -rf $(BUILD) $(WINDOWS_BUILD)
