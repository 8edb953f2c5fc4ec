# Two commands for people: `make run` and `make test`. `make build` builds everything.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: all bootstrap ui build test test-core test-ui test-e2e run package format clean

all: build

bootstrap:
	@scripts/bootstrap

ui: bootstrap
	cd ui && npm run build --silent

$(BUILD_DIR)/CMakeCache.txt:
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release

build: bootstrap ui $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)
	cd ui && npm run test --silent
	TARVIK_BUILD_DIR=$(BUILD_DIR) scripts/e2e

run: build
	scripts/run

# The Debian packages tarvik and tarvik-server, in $(BUILD_DIR)/packages; lintian must find no error.
package: build
	rm -rf $(BUILD_DIR)/packages
	cd $(BUILD_DIR) && cpack
	lintian --fail-on error $(BUILD_DIR)/packages/*.deb

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i
	cd ui && npx prettier --write src ../e2e

clean:
	rm -rf $(BUILD_DIR) ui/dist
