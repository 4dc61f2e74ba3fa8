# The two commands of the README: `make demo` and `make test`.
BUILD   := build
JOBS    ?= $(shell nproc)
CMAKE_Q := -DCMAKE_BUILD_TYPE=Release -Wno-dev

.PHONY: all deps build build-win build-host test demo bench clean

all: build

deps:
	bash scripts/install-deps.sh

build: build-win build-host

build-win:
	@test -f $(BUILD)/win/CMakeCache.txt || cmake -S . -B $(BUILD)/win $(CMAKE_Q) \
	    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake >/dev/null
	cmake --build $(BUILD)/win -j $(JOBS)

build-host:
	@test -f $(BUILD)/host/CMakeCache.txt || cmake -S . -B $(BUILD)/host $(CMAKE_Q) >/dev/null
	cmake --build $(BUILD)/host -j $(JOBS)

test: deps
	$(MAKE) build
	bash scripts/run-tests.sh

demo: deps
	$(MAKE) build
	bash scripts/demo.sh

bench: deps
	$(MAKE) build
	bash bench/run.sh

clean:
	rm -rf $(BUILD)/win $(BUILD)/host $(BUILD)/bin $(BUILD)/wineprefix
