# make build: install what is missing, build the product (the tests build in make test).
# make run: build, start the editor.
# make test: build the product and the tests, run every suite (the unit tests twice: as built, and
#   under AddressSanitizer and UndefinedBehaviorSanitizer in $(BUILD)-asan).
# make install: build, then install under PREFIX (staged under DESTDIR when set).
# make package: build, then make the .deb in $(BUILD)/package.
BUILD ?= build
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

.PHONY: setup configure build build-tests run test test-unit test-ui test-e2e bench bench-typing fuzz clean install package format

setup:
	@scripts/setup

configure: setup
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null

build: configure
	@cmake --build $(BUILD) -j$(JOBS) --target vellix-editor vellix-page-memory vellix_icons vellix_docs

build-tests: configure
	@cmake --build $(BUILD) -j$(JOBS)

run: build
	@scripts/run-app $(BUILD)/vellix-editor

test: build-tests
	@JOBS=$(JOBS) scripts/run-tests $(BUILD)

test-unit: build-tests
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

# The typing part of make bench alone: the editor, Monaco alone and a bare page side by side.
bench-typing: build
	@bench/typing/run.sh $(BUILD)

fuzz: setup
	@scripts/fuzz

clean:
	rm -rf $(BUILD) $(BUILD)-asan

# The code's formatting, by the committed .clang-format and .prettierrc.json.
format: setup
	git ls-files -z -- '*.cpp' '*.h' '*.c' | xargs -0 clang-format -i
	cd ui && npx prettier --config ../.prettierrc.json --ignore-path ../.prettierignore --write \
	  app bridge tests scripts '*.ts' '*.js' ../e2e/tests ../e2e/lib ../bench ../contract
