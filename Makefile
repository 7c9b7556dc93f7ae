# The two commands: `make run` plays the game in build/game/, `make test` runs every test.
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 20
JOBS       ?= $(shell nproc)
# ON in CI: any compiler warning fails the build.
WERROR     ?= OFF
FORMAT_FILES = $(shell git ls-files '*.h' '*.cpp')

.PHONY: run test deps build unit-asan fuzz format format-check clean

run: build
	cd $(BUILD)/game && ./Torvane

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	$(MAKE) unit-asan
	$(MAKE) fuzz

deps:
	./scripts/deps.sh

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DTORVANE_WERROR=$(WERROR)
	cmake --build $(BUILD) -j $(JOBS)

# The headless unit tests again, under the address and undefined-behaviour sanitizers.
unit-asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTORVANE_SANITIZE=ON \
	  -DTORVANE_WITH_QT=OFF -DTORVANE_WITH_BENCH=OFF -DTORVANE_WERROR=$(WERROR)
	cmake --build $(ASAN_BUILD) -j $(JOBS) --target torvane_unit_tests
	cd $(ASAN_BUILD) && LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
	  ctest --output-on-failure -j $(JOBS) -L unit

# The picture decoders under libFuzzer, briefly, from the seed pictures.
fuzz: deps
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DTORVANE_FUZZ=ON -DTORVANE_WITH_QT=OFF -DTORVANE_WITH_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target bmp_fuzz jpeg_fuzz
	for t in bmp jpeg; do \
	  mkdir -p $(FUZZ_BUILD)/corpus-$$t && \
	  $(FUZZ_BUILD)/tests/fuzz/$${t}_fuzz -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=2048 \
	    -artifact_prefix=$(FUZZ_BUILD)/$$t- $(FUZZ_BUILD)/corpus-$$t tests/fuzz/seeds/$$t || exit 1; \
	done

# Rewrites every C++ file in the house style; format-check only reports.
format:
	clang-format -i $(FORMAT_FILES)

format-check: deps
	@clang-format --dry-run --Werror $(FORMAT_FILES) && echo "format-check: clean"

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
