# The two commands: `make run` plays the game in build/game/, `make test` runs every test.
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)

.PHONY: run test deps build unit-asan clean

run: build
	cd $(BUILD)/game && ./Torvane

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	$(MAKE) unit-asan

deps:
	./scripts/deps.sh

build: deps
	cmake -S . -B $(BUILD) -G Ninja
	cmake --build $(BUILD) -j $(JOBS)

# The headless unit tests again, under the address and undefined-behaviour sanitizers.
unit-asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTORVANE_SANITIZE=ON \
	  -DTORVANE_WITH_QT=OFF -DTORVANE_WITH_BENCH=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS) --target torvane_unit_tests
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS) -L unit

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
