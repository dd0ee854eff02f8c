# make run: install what is missing, build, start the editor.
# make test: install, build, run every test suite.
# make install: build, then install under PREFIX (staged under DESTDIR when set).
# make package: build, then make the .deb in $(BUILD)/package.
BUILD ?= build
JOBS ?= 2
PREFIX ?= /usr/local

.PHONY: setup build run test test-unit test-ui test-e2e bench fuzz clean install package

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

install: build
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix $(PREFIX)

package: build
	@cd $(BUILD) && cpack

bench: build
	@bench/run $(BUILD)

fuzz: setup
	@scripts/fuzz

clean:
	rm -rf $(BUILD)
