# Entry points. Everything goes through CMake in two trees: build/native (portable logic,
# unit tests under sanitizers) and build/win (the Windows programs, cross-compiled).
SHELL := /bin/bash
JOBS ?= $(shell nproc)
NATIVE := build/native
WIN := build/win
WINE_ENV := tools/wine-env.sh

.PHONY: setup configure build dist run test test-native test-win bench screenshots clean

setup:
	@bash tools/setup.sh

$(NATIVE)/CMakeCache.txt: | setup
	cmake -S . -B $(NATIVE) -DCMAKE_BUILD_TYPE=Debug

$(WIN)/CMakeCache.txt: | setup
	cmake -S . -B $(WIN) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release

build: setup $(NATIVE)/CMakeCache.txt $(WIN)/CMakeCache.txt
	cmake --build $(NATIVE) -j $(JOBS)
	cmake --build $(WIN) -j $(JOBS)

dist: build
	@mkdir -p dist
	cp $(WIN)/bin/corvel_utils_smoke.exe dist/

run: dist
	$(WINE_ENV) wine dist/corvel_utils_smoke.exe

test-native: build
	ctest --test-dir $(NATIVE) --output-on-failure

test-win: build
	$(WINE_ENV) ctest --test-dir $(WIN) --output-on-failure

test: build
	@bash tools/run-tests.sh

bench: build
	$(WINE_ENV) bash bench/run.sh

screenshots: build
	@echo "no windows to photograph yet"

clean:
	rm -rf build dist
