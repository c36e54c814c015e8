# Thin wrapper around CMake. `make run` and `make test` are all a newcomer needs.
BUILD ?= build
ASAN_BUILD ?= build-asan
WEB_BUILD ?= build-web
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

.PHONY: run test bench install package deps configure build clean web web-bench scores

deps:
	@scripts/install-deps

# Our builds treat every warning as an error; `make run` and `make test`
# share $(BUILD) with the same flags, so switching between them rebuilds nothing.
configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DPIYO_WERROR=ON >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	cd $(BUILD) && ./piyorakku

# The scores server on an SQLite file of its own in $(BUILD), its ticket
# secret made beside it on the first start (docs/scores-api.md).
scores: build
	cd $(BUILD) && ./piyorakku-scores --db scores.sqlite --secret-file scores.secret

# The browser build: the site in $(WEB_BUILD)/site/, ready to publish. Its
# libraries are built once from Debian's sources (scripts/build-web-deps).
# Emscripten's tools find their JavaScript modules through NODE_PATH.
web: deps
	@scripts/build-web-deps $(WEB_BUILD)
	@NODE_PATH=/usr/share/nodejs emcmake cmake -S . -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release -DPIYO_WERROR=ON >/dev/null
	@NODE_PATH=/usr/share/nodejs cmake --build $(WEB_BUILD) -j $(JOBS)

# The suite runs twice: in the Release build, then in a clang build with
# AddressSanitizer (leak detection on) and UndefinedBehaviorSanitizer, which
# also runs every fuzz target over its committed corpus. The first pass also
# plays the browser build in a headless browser.
test: build web
	cd $(BUILD) && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ctest --output-on-failure -j $(JOBS)
	@CC=clang CXX=clang++ cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Release \
		-DPIYO_SANITIZE=ON -DPIYO_FUZZ=ON -DPIYO_WERROR=ON >/dev/null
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

# The browser build measured in the same headless browser as its test, and
# by Lighthouse, installed from npm at the version its lock file pins.
web-bench: build web
	@NODE_PATH=/usr/share/nodejs cmake --build $(WEB_BUILD) -j $(JOBS) --target web_bench
	@cd bench/web/lighthouse && npm ci --no-audit --no-fund --silent
	@/usr/bin/python3 tests/web/web_bench.py --web $(WEB_BUILD) --native $(BUILD) --lighthouse bench/web/lighthouse

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(WEB_BUILD)
