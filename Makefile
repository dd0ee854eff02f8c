# make run: install what is missing, build, start the editor.
# make test: install, build, run every test suite.
BUILD ?= build
JOBS ?= 2

.PHONY: setup build run test test-unit test-ui test-e2e bench fuzz clean

setup:
	@scripts/setup

build: setup
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD) -j$(JOBS)

run: build
	@scripts/run-app $(BUILD)/vellix-editor

test: build
	@scripts/run-tests $(BUILD)

test-unit: build
	@ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)

test-ui: setup
	@cd ui && npm test && npm run test:browser

test-e2e: build
	@e2e/run $(BUILD)/vellix-editor

bench: build
	@bench/run $(BUILD)

fuzz: setup
	@scripts/fuzz

clean:
	rm -rf $(BUILD)
