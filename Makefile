# The two commands of the README: `make demo` and `make test`.
BUILD   := build
JOBS    ?= $(shell nproc)
FUZZ_SECONDS ?= 60
CMAKE_Q := -DCMAKE_BUILD_TYPE=Release -Wno-dev

.PHONY: all deps build build-win build-host build-fuzz test fuzz demo bench clean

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

# The fuzz tree: clang with libFuzzer, address and undefined-behaviour sanitizers.
build-fuzz:
	@test -f $(BUILD)/fuzz/CMakeCache.txt || CC=clang CXX=clang++ cmake -S . -B $(BUILD)/fuzz \
	    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFUZZ=ON -Wno-dev >/dev/null
	cmake --build $(BUILD)/fuzz -j $(JOBS)

test: deps
	$(MAKE) build build-fuzz
	bash scripts/run-tests.sh

# Every fuzz target at once for FUZZ_SECONDS (make fuzz FUZZ_SECONDS=600).
fuzz: deps
	$(MAKE) build-fuzz
	bash scripts/fuzz.sh $(FUZZ_SECONDS)

demo: deps
	$(MAKE) build
	bash scripts/demo.sh

bench: deps
	$(MAKE) build
	bash bench/run.sh

clean:
	rm -rf $(BUILD)/win $(BUILD)/host $(BUILD)/fuzz $(BUILD)/bin $(BUILD)/wineprefix
