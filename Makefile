# SPDX-License-Identifier: GPL-2.0-or-later
# The two commands of the README: `make play` and `make test`. Each build
# folder is configured from its preset in CMakePresets.json (default,
# sanitize, fuzz, bench, web), which `cmake --preset NAME` uses by hand as well.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
ifeq ($(CI),true)
CMAKE_FLAGS += -DCUBEFALL_WERROR=ON
endif

.PHONY: all deps test-deps configure build play play-configure play-build test test-configure test-build test-sanitize fuzz clean check

all: build

deps:
	bash scripts/install-deps.sh build

test-deps:
	bash scripts/install-deps.sh test

configure:
	cmake --preset default -B $(BUILD) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# `make play` needs no test packages and builds the game alone. A build folder
# whose tests `make test` has set up keeps them, so that the next `make test`
# goes on from there; any other folder (a new one, one from `make play`, one
# whose tests never got past configure) is configured without the tests.
PLAY_KEEPS_TESTS = $(and $(wildcard $(BUILD)/tests/CTestTestfile.cmake),\
                   $(shell grep -s '^BUILD_TESTING:BOOL=ON$$' $(BUILD)/CMakeCache.txt))
play-configure: deps
	cmake --preset default -B $(BUILD) $(CMAKE_FLAGS) $(if $(PLAY_KEEPS_TESTS),,-DBUILD_TESTING=OFF)

play-build: play-configure
	cmake --build $(BUILD) -j $(JOBS) --target cubefall

# Quitting with a key ends the game with status 1, which is no failure here;
# any other status (3: no display to open a window on) is make's to report.
play: play-build
	$(BUILD)/cubefall || { status=$$?; [ $$status -eq 1 ] || exit $$status; }

test-configure: test-deps
	cmake --preset default -B $(BUILD) $(CMAKE_FLAGS) -DBUILD_TESTING=ON -DCUBEFALL_TABLE=ON

test-build: test-configure
	cmake --build $(BUILD) -j $(JOBS)

test: test-build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	$(MAKE) test-sanitize
	$(MAKE) fuzz
	$(MAKE) test-web

# The whole suite again with AddressSanitizer, UndefinedBehaviorSanitizer and
# LeakSanitizer; any report fails the run. The window's end-to-end tests run
# without the leak checker: SDL unloads the display libraries it opened before
# the process ends, so what those keep for the life of the process can no
# longer be told apart from the game's own (which every other test checks).
SAN_BUILD ?= build-asan
SAN_ENV = UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
          LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0
test-sanitize: test-deps
	cmake --preset sanitize -B $(SAN_BUILD) $(CMAKE_FLAGS) -DCUBEFALL_TABLE=ON
	cmake --build $(SAN_BUILD) -j $(JOBS)
	cd $(SAN_BUILD) && $(SAN_ENV) ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
	  ctest --output-on-failure -j $(JOBS) -E '^e2e_'
	cd $(SAN_BUILD) && $(SAN_ENV) ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:strict_string_checks=1 \
	  ctest --output-on-failure -R '^e2e_'

# The fuzz targets, built with clang under the sanitizers, each run for a
# bounded time from the seed corpus.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
fuzz: test-deps
	cmake --preset fuzz -B $(FUZZ_BUILD) $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target game_fuzzer script_fuzzer
	bash scripts/run-fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# Every build folder: the game's, the sanitizers', the fuzzers', the web
# page's, the benchmarks' and the Debian package's.
clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(FUZZ_BUILD) $(WEB_BUILD) $(BENCH_BUILD) build-deb

# The unit tests alone, quickly (GoogleTest's, named Suite.Case): no X
# server, no sanitizers, no fuzzing, no browser, no scripts.
check: test-configure
	cmake --build $(BUILD) -j $(JOBS) --target unit_tests window_host_tests icon_files_tests table_tests
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -R '^[A-Za-z]+\.'

# The Debian package from debian/, built in build-deb/ with Debian's flags,
# judged by lintian and installed in a fresh Debian 12 root (that step needs
# root; see scripts/check-package.sh).
.PHONY: deb
deb:
	bash scripts/check-package.sh

# The game in a browser page: `make web` builds the static files into
# $(WEB_BUILD)/site, `make serve` serves them on this machine only, and
# `make test-web` plays them in headless chromium. The page is the top-level
# project built with emscripten's toolchain (the web preset); a folder from
# the time it was a project of its own (src/hosts/web) is made anew.
WEB_BUILD ?= build-web
WEB_PORT ?= 8000
WEB_CMAKE_FLAGS ?= $(CMAKE_FLAGS)
# Debian's emscripten runs its JavaScript tools with Debian's node modules
# (acorn); the preset sets the same for configuring.
WEB_ENV = NODE_PATH=/usr/share/nodejs$(if $(NODE_PATH),:$(NODE_PATH))
WEB_OLD_PROJECT = $(shell grep -s '^CMAKE_HOME_DIRECTORY:INTERNAL=.*/src/hosts/web$$' $(WEB_BUILD)/CMakeCache.txt)
.PHONY: web serve test-web
web:
	bash scripts/install-deps.sh web
	$(if $(WEB_OLD_PROJECT),rm -rf $(WEB_BUILD))
	$(WEB_ENV) cmake --preset web -B $(WEB_BUILD) $(WEB_CMAKE_FLAGS)
	$(WEB_ENV) cmake --build $(WEB_BUILD) -j $(JOBS)

serve: web
	@echo "cubefall: open http://127.0.0.1:$(WEB_PORT)/ (Ctrl+C stops the server)"
	python3 -m http.server --bind 127.0.0.1 --directory $(WEB_BUILD)/site $(WEB_PORT)

# playwright-core stays at 1.61, the last that runs on Debian 12's own Node.js 18.
test-web: web
	bash scripts/install-deps.sh web-test
	cd tests/web && npm ci --no-audit --no-fund --loglevel=error && \
	  CUBEFALL_SITE=$(abspath $(WEB_BUILD))/site CUBEFALL_SIM=$(abspath $(BUILD))/cubefall-sim \
	  CUBEFALL_TABLE=$(abspath $(BUILD))/cubefall-table node --test

# The benchmarks of the game's timing, latency, cost and memory: one table of
# every figure against its target (see docs/performance.md). Run by hand, not
# by make test: it plays the window for a few minutes in a virtual X server.
BENCH_BUILD ?= build-bench
.PHONY: bench
bench:
	bash scripts/install-deps.sh bench
	bash scripts/install-deps.sh table
	cmake --preset bench -B $(BENCH_BUILD) $(CMAKE_FLAGS) -DCUBEFALL_TABLE=ON
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	python3 bench/run.py --build $(BENCH_BUILD)

# The table of best games: `make table` builds the game's page and the
# server, and serves both on this machine (127.0.0.1:8080) with the default
# database in the XDG data folder, until Ctrl+C. TABLE_FLAGS passes options
# on, e.g. TABLE_FLAGS='--listen 0.0.0.0:8080 --database /srv/table.sqlite'.
TABLE_BUILD ?= build-table
TABLE_FLAGS ?=
.PHONY: table
table: web
	bash scripts/install-deps.sh table
	cmake --preset default -B $(TABLE_BUILD) $(CMAKE_FLAGS) -DBUILD_TESTING=OFF -DCUBEFALL_WINDOW=OFF -DCUBEFALL_TABLE=ON
	cmake --build $(TABLE_BUILD) -j $(JOBS) --target cubefall-table cubefall-table-worker
	$(TABLE_BUILD)/cubefall-table serve --site $(abspath $(WEB_BUILD))/site $(TABLE_FLAGS)
