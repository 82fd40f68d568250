# The commands a newcomer uses. Each first installs whatever is missing.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: deps build run intro test bench screenshots clean

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	cd $(BUILD)/bin && ./klopfwerk $(ARGS)

intro: build
	cd $(BUILD)/bin && ./klopfintro

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	@$(BUILD)/bin/klopf_bench

screenshots: build
	BUILD=$(BUILD) scripts/screenshots

clean:
	rm -rf $(BUILD)
