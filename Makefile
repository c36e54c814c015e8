# Thin wrapper around CMake. `make run` and `make test` are all a newcomer needs.
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

.PHONY: run test bench install package deps configure build clean

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	cd $(BUILD) && ./piyorakku

# The suite runs twice: in the Release build, then in a clang build with
# AddressSanitizer (leak detection on) and UndefinedBehaviorSanitizer, which
# also runs every fuzz target over its committed corpus.
test: build
	cd $(BUILD) && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ctest --output-on-failure -j $(JOBS)
	@CC=clang CXX=clang++ cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Release \
		-DPIYO_SANITIZE=ON -DPIYO_FUZZ=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ctest --output-on-failure -j $(JOBS)

# Installs the game under $(PREFIX); DESTDIR=... stages it elsewhere.
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# Builds the Debian package piyorakku_<version>_<arch>.deb in $(BUILD)/.
package: build
	cd $(BUILD) && cpack

bench: build
	@scripts/run-benchmarks $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
