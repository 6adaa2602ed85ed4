# Set-up, build, run and test in one command each.
BUILD_DIR ?= build
BENCH_DIR ?= build-bench
# How many compiles run at once: no more than the cores and than the memory available holds
# (scripts/build-width.py, said in the build's first line); JOBS=N sets another number, for the
# tests too (which otherwise run as many at once as the cores, fewer in a sanitized tree).
JOBS ?=
CMAKE_FLAGS ?=
BUILD_WITH = jobs=$$(python3 scripts/build-width.py $(1) $(JOBS)) && cmake --build $(1) -j $$jobs

.PHONY: all deps configure build run test test-sanitized bench gallery clean

all: build

deps:
	@bash scripts/install-deps.sh

$(BUILD_DIR)/build.ninja:
	cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS)

# Flags given to a tree that exists already reach it too (a plain tree becomes a sanitized one).
configure: deps $(BUILD_DIR)/build.ninja
	$(if $(strip $(CMAKE_FLAGS)),cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) >/dev/null)

build: configure
	@$(call BUILD_WITH,$(BUILD_DIR))

run: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ] && [ -z "$$QT_QPA_PLATFORM" ]; then \
	  echo "make run: there is no display to show the Tolvo window on."; \
	  echo "Start it under a virtual display instead:  xvfb-run -a make run"; \
	  exit 1; \
	fi
	$(BUILD_DIR)/bin/tolvo

# A test that fails is run again, up to twice, before the run fails: the window tests wait on
# events with a bound, and a machine loaded by the whole suite at once can pass that bound.
# A test that fails every time still fails the run, and a test that crashed (a signal, a
# sanitizer's report) fails it at once, never run again. The tests that passed only when run
# again are named at the end (and appended to TEST_SUMMARY when it names a file).
TEST_SUMMARY ?=
test: build
	python3 scripts/run-tests.py $(BUILD_DIR) --jobs $(or $(JOBS),$(shell nproc)) $(if $(TEST_SUMMARY),--summary $(TEST_SUMMARY))

# The application and its window tests with AddressSanitizer and UndefinedBehaviorSanitizer, in
# build-sanitize (scripts/test-sanitized.sh): as many tests at once as the memory takes, their
# waits scaled for the slower build; it prints how many sanitizer reports they gave.
test-sanitized: deps
	bash scripts/test-sanitized.sh

# Every kit control and screen, light and dark, as PNG files under $(BUILD_DIR)/gallery.
gallery: configure
	@$(call BUILD_WITH,$(BUILD_DIR)) --target tolvo_gallery
	QT_QPA_PLATFORM=offscreen $(BUILD_DIR)/bin/tolvo_gallery $(BUILD_DIR)/gallery

bench: deps
	cmake -S . -B $(BENCH_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVO_BUILD_TESTS=OFF -DTOLVO_BUILD_BENCH=ON $(CMAKE_FLAGS)
	@$(call BUILD_WITH,$(BENCH_DIR)) --target run_benchmarks

clean:
	rm -rf $(BUILD_DIR) $(BENCH_DIR)
