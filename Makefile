# The commands a newcomer uses. Each first installs whatever is missing.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: deps build run intro test bench screenshots clean package check format

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	cd $(BUILD)/bin && ./klopfwerk $(ARGS)

intro: build
	cd $(BUILD)/bin && ./klopfintro

# Only the tests that open windows (label "display") get a second try: they
# share the machine's X servers and scheduler with everything else running.
test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -LE display
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -L display --repeat until-pass:2

bench: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKLOPF_BUILD_BENCHMARKS=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	@BUILD=$(BUILD) scripts/bench

# The tree's form: formatted, and clang-tidy clean (scripts/check-code).
check: build
	@BUILD=$(BUILD) scripts/check-code

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

screenshots: build
	BUILD=$(BUILD) scripts/screenshots

clean:
	rm -rf $(BUILD)

# The Debian package (klopfwerk_VERSION_ARCH.deb) in $(BUILD)/.
package: build
	cd $(BUILD) && cpack -G DEB

# The whole suite with AddressSanitizer and UndefinedBehaviorSanitizer built
# into everything, the programs the tests start included; any finding fails.
ASAN_BUILD ?= build-asan
.PHONY: test-asan fuzz
test-asan: deps
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKLOPF_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS) -LE display
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS) -L display --repeat until-pass:2

# Each fuzz target for FUZZ_SECONDS (60 by default), built with clang in build-fuzz/.
fuzz: deps
	@scripts/fuzz

# The web pages: both programs built to WebAssembly with Debian's emscripten,
# in $(WEB_BUILD)/site/ (see the README's section on them). Not part of
# make test: the browser tests need the second build and a browser.
WEB_BUILD ?= build-web
.PHONY: deps-web web serve-web test-web check-web bench-web web-screenshots
deps-web:
	@scripts/install-deps web

web: deps-web
	@emcmake cmake -S . -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null 2>&1 || \
	  emcmake cmake -S . -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release
	@cmake --build $(WEB_BUILD) -j $(JOBS)

# On 127.0.0.1, a free port (printed), with the headers the pages need.
serve-web: web
	scripts/serve-web $(WEB_BUILD)/site

test-web: web
	cd $(WEB_BUILD) && ctest -L web --output-on-failure -j $(JOBS)

# clang-tidy over the web device, which only the web build compiles (make
# check covers the rest and the format of every file).
EMSCRIPTEN_SYSROOT ?= /usr/share/emscripten/cache/sysroot
check-web: web
	clang-tidy -p $(WEB_BUILD) --quiet --extra-arg=--target=wasm32-unknown-emscripten \
	  --extra-arg=--sysroot=$(EMSCRIPTEN_SYSROOT) --extra-arg=-Xclang --extra-arg=-iwithsysroot/include/compat \
	  platform/devices/web/*.cpp platform/devices/device_list.cpp 2>$(WEB_BUILD)/tidy.log || \
	  { grep -E '(error|warning): ' $(WEB_BUILD)/tidy.log >&2; exit 1; }
	@echo "check-web: clang-tidy clean (the web device)"

bench-web: web
	KLOPF_WEB_SITE=$(WEB_BUILD)/site KLOPF_HOST_BIN=$(WEB_BUILD)/host/bin /usr/bin/python3 bench/web_bench.py

web-screenshots: web
	KLOPF_WEB_SITE=$(WEB_BUILD)/site KLOPF_HOST_BIN=$(WEB_BUILD)/host/bin /usr/bin/python3 scripts/web-screenshots
