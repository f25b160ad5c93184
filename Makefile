# Seqloom: `make run` starts the program, `make test` builds and runs every test.
# Both install missing Debian packages first.

BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
GENERATOR  := -G Ninja
CMAKE_ARGS ?=

.PHONY: all deps configure build run screenshots test test-main test-asan bench fuzz package package-check clean

all: build

deps:
	@scripts/install-deps

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release $(CMAKE_ARGS)

configure: $(BUILD)/build.ninja

build: deps configure
	cmake --build $(BUILD)

run: build
	$(BUILD)/bin/seqloom

# Every page of the wizard at the window's real size, rendered offscreen.
screenshots: build
	QT_QPA_PLATFORM=offscreen $(BUILD)/bin/seqloom-screenshots docs/screenshots tests/data/pipeline/coi.fas \
	    tests/data/pipeline/markers.tsv tests/data/pipeline/genes.nex
	QT_QPA_PLATFORM=offscreen $(BUILD)/bin/seqloom-gallery docs/screenshots

test: test-main test-asan

test-main: build
	ctest --test-dir $(BUILD) --output-on-failure

# The Qt-free libraries and their tests, under AddressSanitizer and UBSan.
test-asan: deps
	cmake -S . -B $(ASAN_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug \
	    -DSEQLOOM_SANITIZE=ON -DSEQLOOM_WITH_QT=OFF -DSEQLOOM_BENCH=OFF
	cmake --build $(ASAN_BUILD)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	    ctest --test-dir $(ASAN_BUILD) --output-on-failure

bench: build
	@for b in $(BUILD)/bin/bench_*; do echo "== $$b"; $$b || exit 1; done

# Every fuzz harness under libFuzzer for FUZZ_SECONDS seconds each (clang tree).
# New inputs collect in $(FUZZ_BUILD)/corpus, crashes in $(FUZZ_BUILD)/artifacts.
fuzz: deps
	cmake -S . -B $(FUZZ_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DCMAKE_CXX_COMPILER=clang++ -DSEQLOOM_FUZZ=ON -DSEQLOOM_WITH_QT=OFF -DSEQLOOM_BENCH=OFF
	cmake --build $(FUZZ_BUILD) --target fuzzers
	fuzz/run-fuzzers $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The Debian package: $(BUILD)/seqloom_VERSION_ARCH.deb, its library
# dependencies computed by dpkg-shlibdeps (CPack). Only what it installs is
# built: the two programs, their icons, manual pages and completion.
PACKAGE_TARGETS = seqloom seqloom-cli seqloom_icons seqloom_packaging_files
package: deps configure
	cmake --build $(BUILD) --target $(PACKAGE_TARGETS)
	cd $(BUILD) && cpack

# The package, then lintian's verdict on it (not part of make test).
package-check: package
	lintian --info --display-info --pedantic $(BUILD)/seqloom_*.deb

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
