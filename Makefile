# Entry points: `make demo` and `make test` do all set-up on a fresh Debian machine.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

FUZZ_SECONDS ?= 60
# Compiler-cache entries name paths relative to the checkout, so every clone on a machine
# (worktrees, CI's fresh clone) shares one cache.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1
FUZZ_JOBS ?= 4
FUZZ_TARGETS ?=

.PHONY: all deps configure build test demo run-python bench sanitize fuzz clean

all: build

deps:
	@bash scripts/install-deps.sh

CONFIGURE = cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
	  -DPython3_EXECUTABLE=/usr/bin/python3 -DAVATERA_LTO_JOBS=$(JOBS) $(CMAKE_FLAGS) > $(BUILD_DIR).configure.log 2>&1 \
	  || (cat $(BUILD_DIR).configure.log; exit 1)
# What a first run needs: the library, the Python module and the demo hosts (the tests,
# benchmarks and fuzz replays are built by `make build` and `make test`).
DEMO_TARGETS = avatera avatera_python_module avatera_demo avatera_c_demo avatera_view

configure: deps
	@$(CONFIGURE)

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

demo:
	@echo "demo [1/4]: checking the Debian packages (scripts/install-deps.sh)"
	@bash scripts/install-deps.sh
	@echo "demo [2/4]: configuring $(BUILD_DIR) ($(BUILD_TYPE); log in $(BUILD_DIR).configure.log)"
	@$(CONFIGURE)
	@echo "demo [3/4]: building the library, the Python module and the demo hosts ($(JOBS) jobs)"
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target $(DEMO_TARGETS)
	@echo "demo [4/4]: running the C++ demo host, the C demo host and the picture demo"
	@$(BUILD_DIR)/apps/avatera_demo
	@$(BUILD_DIR)/apps/c_host/avatera_c_demo
	@if [ -n "$$DISPLAY" ] || ! command -v xvfb-run >/dev/null; then $(BUILD_DIR)/apps/avatera_view; \
	  else xvfb-run -a -s "-screen 0 1024x768x24" $(BUILD_DIR)/apps/avatera_view; fi

# A script run against the module of the build tree, without installing it:
#   make run-python SCRIPT=examples/play_bvh.py
run-python:
	@test -n "$(SCRIPT)" || (echo "usage: make run-python SCRIPT=<file.py>"; exit 2)
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target avatera_python_module
	@PYTHONPATH=$(CURDIR)/$(BUILD_DIR)/python /usr/bin/python3 $(SCRIPT)

bench:
	@$(MAKE) build BUILD_DIR=build-release BUILD_TYPE=Release
	@for b in build-release/bench/bench_*; do echo "== $$b"; $$b; done

# The unit tests under AddressSanitizer and UBSan, in a build tree of their own.
# allocator_may_return_null lets the out-of-memory path be tested as the engine reports it.
sanitize:
	@ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  $(MAKE) test BUILD_DIR=build-asan BUILD_TYPE=Debug CMAKE_FLAGS="-DAVATERA_SANITIZE=ON -DAVATERA_BUILD_BENCHMARKS=OFF"

# Every fuzz target (fuzz/), or those FUZZ_TARGETS names, for FUZZ_SECONDS each, FUZZ_JOBS at a
# time, built with clang in a tree of their own; the corpora grow in build-fuzz/corpus from run
# to run. Fails on any crash.
fuzz:
	@bash scripts/install-deps.sh --fuzz
	@$(MAKE) build BUILD_DIR=build-fuzz BUILD_TYPE=RelWithDebInfo \
	  CMAKE_FLAGS="-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DAVATERA_FUZZ=ON"
	@bash scripts/run-fuzzers.sh build-fuzz $(FUZZ_SECONDS) $(FUZZ_JOBS) $(FUZZ_TARGETS)

clean:
	rm -rf build build-release build-asan build-fuzz *.configure.log
