# The two commands: `make run` plays the game in build/game/, `make test` runs every test.
# `make run` builds only what playing needs (the engine, Start, torvane-kit and
# the demo game); the tests and benchmarks are built by `make test` and `make bench`.
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
# Seconds per fuzz target; with 14 targets make fuzz takes some three minutes once built.
FUZZ_SECONDS ?= 12
# A fixed seed makes a short run repeatable: a clean clone tries the inputs a
# longer run with the same seed tried first. FUZZ_SEED=0 picks a new one each time.
FUZZ_SEED ?= 1
FUZZ_TARGETS = bmp jpeg scr grp msg vfn sysfile slot asm messages voices graphics wav journal translation
JOBS       ?= $(shell nproc)
# ON in CI: any compiler warning fails the build. Unset, the build keeps what
# it was configured with, so `make run` after `make test WERROR=ON` rebuilds nothing.
WERROR     ?=
FORMAT_FILES = $(shell git ls-files '*.h' '*.cpp')

.PHONY: run test bench deps build install deb unit-asan fuzz format format-check clean

run: build
	cd $(BUILD)/game && ./Torvane

# The benchmarks are built with the tests, so that CI compiles them.
test: build
	cmake --build $(BUILD) -j $(JOBS) --target torvane_tests torvane_benchmarks
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	$(MAKE) unit-asan
	$(MAKE) fuzz

deps:
	./scripts/deps.sh

# The engine, the game and Start under ~/.local (or PREFIX=...), with a menu
# entry; DESTDIR=... stages the whole tree, the system settings included. The
# prefix is given every time: a build configured long ago may cache another.
PREFIX     ?= $(HOME)/.local
install: build
	cmake --install $(BUILD) --prefix "$(PREFIX)"

# A Debian package of the game under /usr: build/torvane_VERSION_ARCH.deb, for
# `sudo apt install ./build/torvane_*.deb`.
deb: build
	cd $(BUILD) && cpack -G DEB

build: deps
	cmake -S . -B $(BUILD) -G Ninja $(if $(WERROR),-DTORVANE_WERROR=$(WERROR))
	cmake --build $(BUILD) -j $(JOBS)

# Builds the benchmarks and runs the Google Benchmark programs once each; the
# timing scripts beside them are run by hand (README).
BENCHES = interpreter_bench pictures_bench text_bench sound_bench
bench: build
	cmake --build $(BUILD) -j $(JOBS) --target torvane_benchmarks
	for b in $(BENCHES); do \
	  if [ -x $(BUILD)/bench/$$b ]; then echo "bench: $$b"; $(BUILD)/bench/$$b || exit 1; fi; \
	done

# The headless unit tests again, under the address and undefined-behaviour sanitizers.
unit-asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTORVANE_SANITIZE=ON \
	  -DTORVANE_WITH_QT=OFF -DTORVANE_WITH_BENCH=OFF $(if $(WERROR),-DTORVANE_WERROR=$(WERROR))
	cmake --build $(ASAN_BUILD) -j $(JOBS) --target torvane_tests
	cd $(ASAN_BUILD) && LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
	  ctest --output-on-failure -j $(JOBS) -L unit

# Every data format and the kit's source parsers under libFuzzer, briefly, from
# the seeds torvane-kit makes at build time and the regression cases kept in
# tests/fuzz/seeds/. Longer: make fuzz FUZZ_SECONDS=600.
fuzz: deps
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DTORVANE_FUZZ=ON -DTORVANE_WITH_QT=OFF -DTORVANE_WITH_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_seeds $(FUZZ_TARGETS:%=%_fuzz)
	for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_BUILD)/corpus-$$t && \
	  made=$(FUZZ_BUILD)/tests/fuzz/seeds/$$t && [ -d $$made ] || made=; \
	  kept=tests/fuzz/seeds/$$t && [ -d $$kept ] || kept=; \
	  dict=$(FUZZ_BUILD)/tests/fuzz/seeds/$$t.dict && [ -f $$dict ] && dict=-dict=$$dict || dict=; \
	  echo "fuzz: $$t for $(FUZZ_SECONDS) s"; \
	  $(FUZZ_BUILD)/tests/fuzz/$${t}_fuzz -max_total_time=$(FUZZ_SECONDS) -seed=$(FUZZ_SEED) -rss_limit_mb=2048 \
	    -print_final_stats=1 $$dict -artifact_prefix=$(FUZZ_BUILD)/$$t- \
	    $(FUZZ_BUILD)/corpus-$$t $$made $$kept \
	    > $(FUZZ_BUILD)/fuzz-$$t.log 2>&1 || { tail -n 60 $(FUZZ_BUILD)/fuzz-$$t.log; exit 1; }; \
	  grep -E '^(#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units)' $(FUZZ_BUILD)/fuzz-$$t.log || true; \
	done

# Rewrites every C++ file in the house style; format-check only reports.
format:
	clang-format -i $(FORMAT_FILES)

format-check: deps
	@clang-format --dry-run --Werror $(FORMAT_FILES) && echo "format-check: clean"

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
