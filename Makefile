# The commands a newcomer uses; `make help` lists them. Each first installs
# the Debian packages its purpose needs (scripts/install-deps PURPOSE) and
# configures the build in $(BUILD).
BUILD ?= build
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
DESTDIR ?=
# Warnings stop the build in CI (where CI is set, as CI services do) or when
# asked with WERROR=ON; a user's build with another compiler goes on.
WERROR ?= $(if $(filter-out 0 false no,$(CI)),ON,OFF)
CONFIGURE = cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKLOPF_WERROR=$(WERROR)
# Only the build's progress: no directory lines from the makes that CMake's
# build runs inside this one.
MAKEFLAGS += --no-print-directory

.DEFAULT_GOAL := programs
.PHONY: help programs run intro install install-strip package test test-asan test-tsan bench check format fuzz screenshots clean build

help: ## this list
	@echo "make TARGET, where TARGET is one of (BUILD=$(BUILD), PREFIX=$(PREFIX), DESTDIR, ARGS, JOBS):"
	@sed -n 's/^\([a-z-]*\):.*## \(.*\)/  \1\t\2/p' $(MAKEFILE_LIST) | expand -t 16

# Only what a run needs: the programs, their data files, the window module.
programs: ## build both programs with their data files (the default)
	@scripts/install-deps run
	@$(CONFIGURE) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target klopf_programs

# A program its user ends (the window closed, Ctrl+Break: exit code 255) has
# ended normally; any other failure fails the target.
start_program = cd $(BUILD)/bin && { ./$(1) $(ARGS) || { status=$$?; [ $$status -eq 255 ] || exit $$status; }; }

run: programs ## build and start klopfwerk in a window (ARGS=/H passes the switch)
	@$(call start_program,klopfwerk)

intro: programs ## build and start klopfintro in a window
	@$(call start_program,klopfintro)

# The icons, man pages, changelog and copyright file come with the programs.
install: programs ## install into PREFIX (/usr/local), staged below DESTDIR when given
	@cmake --build $(BUILD) -j $(JOBS) --target klopf_install_files
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)

install-strip: programs ## the same, the programs and the window module stripped of debug data
	@cmake --build $(BUILD) -j $(JOBS) --target klopf_install_files
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX) --strip

package: programs ## the Debian package BUILD/klopfwerk_VERSION_ARCH.deb
	@cmake --build $(BUILD) -j $(JOBS) --target klopf_install_files
	cd $(BUILD) && cpack -G DEB

# Everything: the programs, the tests and their probes.
build: ## build the programs and every test
	@scripts/install-deps run test
	@$(CONFIGURE) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# Only the tests that open windows (label "display") get a second try: they
# share the machine's X servers and scheduler with everything else running.
test: build ## build everything and run every test
	cd $(BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS) -LE display
	cd $(BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS) -L display --repeat until-pass:2

# The whole suite with AddressSanitizer and UndefinedBehaviorSanitizer built
# into everything, the programs the tests start included; any finding fails.
ASAN_BUILD ?= build-asan
SANITIZER_OPTIONS = ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
test-asan: ## every test with the address and undefined-behaviour sanitizers (in build-asan)
	@scripts/install-deps run test
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKLOPF_WERROR=$(WERROR) -DKLOPF_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && $(SANITIZER_OPTIONS) ctest --output-on-failure --no-tests=error -j $(JOBS) -LE display
	cd $(ASAN_BUILD) && $(SANITIZER_OPTIONS) ctest --output-on-failure --no-tests=error -j $(JOBS) -L display \
	  --repeat until-pass:2

# The tests that open windows (label "display": each window's program starts
# the audio thread beside its own), everything built with ThreadSanitizer in
# build-tsan/; a data race or a lock-order inversion stops the program and
# fails its test. Left out: the typed-keys test, whose umlaut is typed
# through a keymap xdotool changes only for a moment, too short for a
# program slowed down this much.
TSAN_BUILD ?= build-tsan
test-tsan: ## the window tests with the thread sanitizer (in build-tsan)
	@scripts/install-deps run test
	@cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKLOPF_WERROR=$(WERROR) -DKLOPF_SANITIZE_THREAD=ON >/dev/null
	@cmake --build $(TSAN_BUILD) -j $(JOBS)
	cd $(TSAN_BUILD) && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 ctest --output-on-failure \
	  --no-tests=error -j $(JOBS) -L display -E TypedKeysArrive --repeat until-pass:2

bench: ## build and run every benchmark, one table of figures
	@scripts/install-deps run bench
	@$(CONFIGURE) -DKLOPF_BUILD_BENCHMARKS=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target klopf_programs klopf_bench
	@BUILD=$(BUILD) scripts/bench

# The tree's form: formatted, and clang-tidy clean (scripts/check-code); the
# tests are checked too, so they are configured and built first.
check: ## clang-format and clang-tidy over the tree
	@scripts/install-deps check
	@$(MAKE) --no-print-directory build
	@BUILD=$(BUILD) scripts/check-code

format: ## format every C++ file as .clang-format says
	@scripts/install-deps check
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

fuzz: ## run each fuzz target for FUZZ_SECONDS (60), built with clang in build-fuzz
	@scripts/install-deps run test fuzz
	@WERROR=$(WERROR) JOBS=$(JOBS) scripts/fuzz

screenshots: programs ## the pictures of docs/img from the headless device
	BUILD=$(BUILD) scripts/screenshots

clean: ## remove the build directory
	rm -rf $(BUILD)

# The web pages: both programs built to WebAssembly with Debian's emscripten,
# in $(WEB_BUILD)/site/ (see the README's section on them). Not part of
# make test: the browser tests need the second build and a browser.
WEB_BUILD ?= build-web
EMSCRIPTEN_SYSROOT ?= /usr/share/emscripten/cache/sysroot
WEB_PYTHON = /usr/bin/python3
WEB_ENVIRONMENT = KLOPF_WEB_SITE=$(WEB_BUILD)/site KLOPF_HOST_BIN=$(WEB_BUILD)/host/bin
.PHONY: web serve-web test-web check-web bench-web web-shots

web: ## both programs as web pages, in build-web/site (emscripten)
	@scripts/install-deps run web
	@emcmake cmake -S . -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null 2>&1 || \
	  emcmake cmake -S . -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release
	@cmake --build $(WEB_BUILD) -j $(JOBS)

serve-web: web ## serve the web pages on 127.0.0.1, on a free port it prints
	scripts/serve-web $(WEB_BUILD)/site

# The browser tests measure tones and pauses against the audio clock: one at a
# time, and like the window tests a second try, for they share the machine's
# scheduler with whatever else runs.
test-web: web ## the web pages' tests in headless chromium
	cd $(WEB_BUILD) && ctest --output-on-failure --no-tests=error -j 1 -L web --repeat until-pass:2

# clang-tidy over the web device, which only the web build compiles (make
# check covers the rest, and the format of every file).
check-web: web ## clang-tidy over the web device
	@scripts/install-deps check
	clang-tidy -p $(WEB_BUILD) --quiet --extra-arg=--target=wasm32-unknown-emscripten \
	  --extra-arg=--sysroot=$(EMSCRIPTEN_SYSROOT) --extra-arg=-Xclang --extra-arg=-iwithsysroot/include/compat \
	  platform/devices/web/*.cpp platform/devices/device_list.cpp 2>$(WEB_BUILD)/tidy.log || \
	  { grep -E '(error|warning): ' $(WEB_BUILD)/tidy.log >&2; exit 1; }
	@echo "check-web: clang-tidy clean (the web device)"

bench-web: web ## the web pages' figures in headless chromium
	$(WEB_ENVIRONMENT) $(WEB_PYTHON) bench/web_bench.py

web-shots: web ## the web pages' pictures of docs/img, from headless chromium
	$(WEB_ENVIRONMENT) $(WEB_PYTHON) scripts/web-screenshots
