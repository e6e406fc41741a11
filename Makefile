BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: setup configure build run test bench clean

setup:
	@scripts/setup

# Ninja keeps every core busy to the end of the build; a folder set up before
# keeps the generator it was made with.
GENERATOR := $(if $(shell command -v ninja),Ninja,Unix Makefiles)

configure: setup
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  $(if $(wildcard $(BUILD)/CMakeCache.txt),,-G "$(GENERATOR)") > /dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/tarvelle $(ARGS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

bench: build
	$(BUILD)/tarvelle_bench $(ARGS)

clean:
	rm -rf $(BUILD)
