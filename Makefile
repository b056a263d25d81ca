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

# Both trees are Ninja trees: it schedules the two cores across targets better than make does
# and starts fewer processes (the Windows tree alone: 1 min 50 s with make, 1 min 33 s with
# Ninja). A tree made earlier with another generator is made anew.
GENERATOR := Ninja
fresh_tree = if [ -f $(1)/CMakeCache.txt ] && ! grep -q '^CMAKE_GENERATOR:INTERNAL=$(GENERATOR)$$' $(1)/CMakeCache.txt; then \
	echo "build: $(1) was made with another generator; making it anew"; rm -rf $(1); fi

# RELEASE=1 refuses to build an installer that carries any stand-in.
RELEASE ?= 0
# Code signing (also taken from the environment): SIGN_PFX, a PKCS#12 file with the key and the
# certificate; SIGN_PASS_FILE, a file that holds its password; SIGN_TIMESTAMP_URL, an RFC 3161
# time-stamp server. Without SIGN_PFX nothing is signed.
SIGN_PFX ?=
SIGN_PASS_FILE ?=
SIGN_TIMESTAMP_URL ?=
absolute = $(if $(1),$(abspath $(1)),)
# An installer with its appliance larger than this (bytes) gets the appliance as a companion file
# beside it, CorvelInstaller.ova; at most 4 GiB less 1 MiB.
APPEND_LIMIT ?= 2147483648
SIGNING := -DCORVEL_SIGN_PFX="$(call absolute,$(SIGN_PFX))" -DCORVEL_SIGN_PASS_FILE="$(call absolute,$(SIGN_PASS_FILE))" \
	-DCORVEL_SIGN_TIMESTAMP_URL="$(SIGN_TIMESTAMP_URL)"


# The native tree first: the Windows tree is made from its appliance tool, sample appliance and
# package test (its configuration refuses to start without them).
build: setup
	@$(call fresh_tree,$(NATIVE))
	@$(call fresh_tree,$(WIN))
	[ -f $(NATIVE)/CMakeCache.txt ] || cmake -G $(GENERATOR) -S . -B $(NATIVE) -DCMAKE_BUILD_TYPE=Debug
	cmake --build $(NATIVE) -j $(JOBS)
	cmake -G $(GENERATOR) -S . -B $(WIN) $$([ -f $(WIN)/CMakeCache.txt ] || echo -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake) \
		-DCMAKE_BUILD_TYPE=Release -DCORVEL_RELEASE=$(RELEASE) -DCORVEL_APPEND_LIMIT=$(APPEND_LIMIT) $(SIGNING) > /dev/null
	cmake --build $(WIN) -j $(JOBS)

# The programs and, beside them, what describes the package to the tools that deploy it (made by
# the build from its own facts): winget's manifest (dist/winget/), the Intune sheet and the bill
# of materials (see "Publishing" in the README).
dist: build
	@mkdir -p dist
	cp $(WIN)/bin/CorvelInstaller.exe $(WIN)/bin/CorvelStarter.exe $(WIN)/bin/CorvelStarter.msi dist/
	@rm -rf dist/CorvelInstaller.ova dist/CorvelInstaller.zip dist/winget
	cp -r $(WIN)/package/winget $(WIN)/package/Corvel-Intune.md $(WIN)/package/Corvel.cdx.json dist/
	@if [ -f $(WIN)/bin/CorvelInstaller.ova ]; then \
		cp $(WIN)/bin/CorvelInstaller.ova $(WIN)/package/CorvelInstaller.zip dist/ && \
		echo "dist: the appliance is a companion file: ship dist/CorvelInstaller.exe and dist/CorvelInstaller.ova together, in one folder, or dist/CorvelInstaller.zip (what the winget manifest names)"; \
	else \
		echo "dist: the appliance is appended to dist/CorvelInstaller.exe: ship that one file"; \
	fi
	@if [ -z "$(SIGN_PFX)" ]; then \
		echo "dist: UNSIGNED: no SIGN_PFX was given. Windows SmartScreen and many company policies block unsigned installers."; \
		if [ "$(RELEASE)" = 1 ]; then echo "dist: this release build is UNSIGNED and not fit to ship."; fi; \
	else \
		echo "dist: signed with $(SIGN_PFX): CorvelStarter.exe (also inside the package), CorvelStarter.msi, CorvelInstaller.exe"; \
	fi

# On a display: the installer opens there for you to use. Without one: it runs on a private
# Xvfb display, walked through every page, with a picture of each in build/run/. Either way a
# shell-window stand-in plays the desktop's shell, which Wine lacks and Windows always has, so
# the machines are imported as the desktop user.
run: dist
	@if [ -n "$${DISPLAY:-}" ]; then \
		$(WINE_ENV) bash -c 'coproc SHELLWINDOW { wine $(WIN)/bin/corvel_shell_standin.exe --as-the-person; }; \
			read -r _ <&"$${SHELLWINDOW[0]}"; wine dist/CorvelInstaller.exe'; \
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

# The test script builds both trees itself, with the Wine prefix made beside the build.
test: setup
	@bash tools/dev/run-tests.sh

bench: build
	cmake --build $(WIN) -j $(JOBS) --target utils_bench payload_bench installer_without_payloads nsis_reference startup_bench
	$(WINE_ENV) bash bench/run.sh

screenshots: build
	bash tools/dev/screenshots.sh

clean:
	rm -rf build dist
