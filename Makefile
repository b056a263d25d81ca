# Entry points. Everything goes through CMake in two trees: build/native (portable logic,
# unit tests under sanitizers) and build/win (the Windows programs, cross-compiled).
SHELL := /bin/bash
JOBS ?= $(shell nproc)
NATIVE := build/native
WIN := build/win
WINE_ENV := tools/dev/wine-env.sh

.PHONY: setup configure build dist run test test-native test-win bench screenshots clean

setup:
	@bash tools/dev/setup.sh

$(NATIVE)/CMakeCache.txt: | setup
	cmake -S . -B $(NATIVE) -DCMAKE_BUILD_TYPE=Debug

# RELEASE=1 refuses to build an installer that carries any stand-in.
RELEASE ?= 0

$(WIN)/CMakeCache.txt: | setup
	cmake -S . -B $(WIN) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release

# The native tree first: it makes the sample appliance and the tool that checks appliances.
build: setup $(NATIVE)/CMakeCache.txt $(WIN)/CMakeCache.txt
	cmake --build $(NATIVE) -j $(JOBS)
	cmake -S . -B $(WIN) -DCORVEL_RELEASE=$(RELEASE) > /dev/null
	cmake --build $(WIN) -j $(JOBS)

dist: build
	@mkdir -p dist
	cp $(WIN)/bin/CorvelInstaller.exe $(WIN)/bin/CorvelStarter.exe $(WIN)/bin/CorvelStarter.msi dist/

# On a display: the installer opens there for you to use. Without one: it runs on a private
# Xvfb display, walked through every page, with a picture of each in build/run/.
run: dist
	@if [ -n "$${DISPLAY:-}" ]; then \
		$(WINE_ENV) wine dist/CorvelInstaller.exe; \
	else \
		rm -rf build/run && mkdir -p build/run && \
		$(WINE_ENV) bash -c 'wine $(WIN)/bin/installer_tour.exe "$$(winepath -w build/run)"' && \
		for f in build/run/*.bmp; do convert "$$f" "$${f%.bmp}.png" && rm "$$f"; done && \
		echo "pictures of each page: build/run/"; \
	fi

test-native: build
	ctest --test-dir $(NATIVE) --output-on-failure

test-win: build
	$(WINE_ENV) ctest --test-dir $(WIN) --output-on-failure

test: build
	@bash tools/dev/run-tests.sh

bench: build
	cmake --build $(WIN) -j $(JOBS) --target payload_bench
	$(WINE_ENV) bash bench/run.sh

screenshots: build
	bash tools/dev/screenshots.sh

clean:
	rm -rf build dist
