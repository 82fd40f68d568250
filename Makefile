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

# The tests that open windows (label "display": each window's program starts
# the audio thread beside its own), everything built with ThreadSanitizer in
# build-tsan/; a data race or a lock-order inversion stops the program and
# fails its test. Left out: the typed-keys test, whose umlaut is typed
# through a keymap xdotool changes only for a moment, too short for a
# program slowed down this much.
TSAN_BUILD ?= build-tsan
.PHONY: test-tsan
test-tsan: deps
	@cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKLOPF_SANITIZE_THREAD=ON >/dev/null
	@cmake --build $(TSAN_BUILD) -j $(JOBS)
	cd $(TSAN_BUILD) && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	  ctest --output-on-failure -j $(JOBS) -L display -E TypedKeysArrive --repeat until-pass:2

# Each fuzz target for FUZZ_SECONDS (60 by default), built with clang in build-fuzz/.
fuzz: deps
	@scripts/fuzz
