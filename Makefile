# The two set-up commands: `make run` starts the modeller, `make test` runs every test.
BUILD ?= build
RUN_BUILD ?= build-run
ASAN_BUILD ?= build-asan
CLANG_BUILD ?= build-clang
FUZZ_BUILD ?= build-fuzz
RUN_DIR ?= run
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_SECONDS ?= 20

.PHONY: all deps deps-run build run test test-release test-asan test-clang fuzz bench clean

all: build

deps:
	@scripts/install-deps test

deps-run:
	@scripts/install-deps run

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

# Only the program, its artwork and the sample pictures, in a build folder of their own that
# needs none of the test packages.
run: deps-run
	@cmake -S . -B $(RUN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRELIVOX_TESTS=OFF -DRELIVOX_BENCH=OFF \
	  --log-level=WARNING >/dev/null
	@cmake --build $(RUN_BUILD) -j $(JOBS) --target relivox artwork samples
	@scripts/run-modeller $(RUN_BUILD) $(RUN_DIR)

# The project's own checks treat warnings as errors; `make build` is a plain build.
test: deps test-release test-asan test-clang fuzz

test-release: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRELIVOX_WERROR=ON
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 600

test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DRELIVOX_SANITIZE=ON -DRELIVOX_BENCH=OFF \
	  -DRELIVOX_WERROR=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) --timeout 900

# A Release build with the other compiler, as packagers make it.
test-clang: deps
	CC=clang CXX=clang++ cmake -S . -B $(CLANG_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DRELIVOX_BENCH=OFF \
	  -DRELIVOX_WERROR=ON
	cmake --build $(CLANG_BUILD) -j $(JOBS)
	ctest --test-dir $(CLANG_BUILD) --output-on-failure -j $(JOBS) --timeout 600

fuzz: deps
	@if [ -f fuzz/CMakeLists.txt ]; then \
	  CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	    -DRELIVOX_FUZZ=ON -DRELIVOX_TESTS=OFF -DRELIVOX_BENCH=OFF -DRELIVOX_WERROR=ON && \
	  cmake --build $(FUZZ_BUILD) -j $(JOBS) && \
	  scripts/run-fuzzers $(FUZZ_BUILD) $(FUZZ_SECONDS); \
	fi

bench: build
	@for b in $(BUILD)/bench/bench_*; do echo "== $$b"; $$b --benchmark_min_time=0.2; done
	@echo "== bench/relief/photo_to_file.sh"; bench/relief/photo_to_file.sh $(BUILD)
	@echo "== bench/relief/mesher_vs_greedy.sh"; bench/relief/mesher_vs_greedy.sh $(BUILD)
	@echo "== bench/app/small_grid.sh"; bench/app/small_grid.sh $(BUILD)
	@echo "== bench/modeller_against_start.sh"; bench/modeller_against_start.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(RUN_BUILD) $(ASAN_BUILD) $(CLANG_BUILD) $(FUZZ_BUILD)
