# The two commands of the README: `make play` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
ifeq ($(CI),true)
CMAKE_FLAGS += -DCUBEFALL_WERROR=ON
endif

.PHONY: all deps test-deps configure build play test clean

all: build

deps:
	bash scripts/install-deps.sh build

test-deps:
	bash scripts/install-deps.sh test

configure:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

play: deps build
	./$(BUILD)/cubefall

test: test-deps build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)
