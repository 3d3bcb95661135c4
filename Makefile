# Kwerda — the two commands of the README, and the benchmarks.
#   make run    install what is missing, build, start the program
#   make test   install what is missing, build with sanitizers, run every test
#   make bench  build optimised, compare kwerda-cli with ripgrep and grep
#   make bench-window  the window under a run over the corpus: pauses, memory, scrolling
#   make bench-single-file  the single-file page: a 20 MB file through every command, the
#                      same file in the large-file view, then a 300 MB one in that view,
#                      opened, searched and closed (time, pauses, memory)
#   make bench-undo    a replacing run over the corpus with and without the undo journal
#   make fuzz   build the fuzz targets with clang and libFuzzer, run each FUZZ_SECONDS
#   make install    build, install under PREFIX (default /usr/local), into DESTDIR when set
#   make uninstall  remove what make install installed
#   make package    build the Debian package kwerda_VERSION_ARCH.deb here, check it with lintian
BUILD      ?= build
TEST_BUILD ?= build-test
JOBS       ?= $(shell nproc)
CMAKE_GEN  := -G Ninja

PREFIX        ?= /usr/local
DESTDIR       ?=
PACKAGE_BUILD ?= build-package

FUZZ_SECONDS ?= 300
FUZZ_BUILD   ?= build-fuzz

.PHONY: run test bench bench-window bench-single-file bench-undo fuzz tsan build deps screenshots clean install uninstall package

deps:
	@scripts/deps.sh build

build: deps
	@cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@scripts/run.sh $(BUILD)/bin

test:
	@scripts/deps.sh test
	@cmake -S . -B $(TEST_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DKWERDA_SANITIZE=ON >/dev/null
	@cmake --build $(TEST_BUILD) -j $(JOBS)
	@cd $(TEST_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
	  QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

bench:
	@scripts/deps.sh bench
	@cmake -S . -B build-bench $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DKWERDA_BENCH=ON -DKWERDA_TESTS=OFF -DKWERDA_GUI=OFF >/dev/null
	@cmake --build build-bench -j $(JOBS)
	@bench/compare.sh build-bench/bin/kwerda-cli
	@echo; echo "memory of the expression (shared: once a run; per thread: each searching thread, after searching the samples)"
	@build-bench/bin/kwerda_expression_memory bench/searches.tsv $$(ls -d $${KWERDA_CORPUS:-/tmp/kwerda-corpus}/linux-source-*_*/ | head -n 1)kernel/sched/core.c $$(ls -d $${KWERDA_CORPUS:-/tmp/kwerda-corpus}/linux-source-*_*/ | head -n 1)include/linux/fs.h

bench-undo:
	@cmake -S . -B build-bench $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DKWERDA_BENCH=ON -DKWERDA_TESTS=OFF -DKWERDA_GUI=OFF >/dev/null
	@cmake --build build-bench -j $(JOBS) --target kwerda-cli
	@bench/undo_journal.sh build-bench/bin/kwerda-cli $${KWERDA_CORPUS:-/tmp/kwerda-corpus}

bench-window:
	@scripts/deps.sh bench
	@cmake -S . -B build-bench-window $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DKWERDA_BENCH=ON -DKWERDA_TESTS=OFF >/dev/null
	@cmake --build build-bench-window -j $(JOBS) --target kwerda_window_bench
	@test -d $${KWERDA_CORPUS:-/tmp/kwerda-corpus}/generated || bash bench/corpus.sh $${KWERDA_CORPUS:-/tmp/kwerda-corpus}
	@QT_QPA_PLATFORM=offscreen build-bench-window/bin/kwerda_window_bench $${KWERDA_CORPUS:-/tmp/kwerda-corpus} '[A-Z]{2,}_[A-Z]{2,}_[0-9]+'

bench-single-file:
	@scripts/deps.sh bench
	@cmake -S . -B build-bench-window $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DKWERDA_BENCH=ON -DKWERDA_TESTS=OFF >/dev/null
	@cmake --build build-bench-window -j $(JOBS) --target kwerda_single_file_bench
	@QT_QPA_PLATFORM=offscreen build-bench-window/bin/kwerda_single_file_bench 20
	@QT_QPA_PLATFORM=offscreen build-bench-window/bin/kwerda_single_file_bench 20 open view
	@QT_QPA_PLATFORM=offscreen build-bench-window/bin/kwerda_single_file_bench 300 open

# The engine's threads under ThreadSanitizer: the run tests, then kwerda-cli over the
# corpus with 2 and 4 threads (search, and a replacing run on a copy).
tsan:
	@scripts/deps.sh test
	@cmake -S . -B build-tsan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKWERDA_TSAN=ON -DKWERDA_GUI=OFF >/dev/null
	@cmake --build build-tsan -j $(JOBS) --target kwerda_core_tests kwerda-cli
	@tests/tsan.sh build-tsan $${KWERDA_CORPUS:-/tmp/kwerda-corpus}

fuzz:
	@scripts/deps.sh fuzz
	@CC=clang-14 CXX=clang++-14 cmake -S . -B $(FUZZ_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DKWERDA_FUZZ=ON -DKWERDA_TESTS=OFF -DKWERDA_GUI=OFF >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets
	@fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

install: build
	@DESTDIR=$(DESTDIR) cmake --install $(BUILD)

uninstall:
	@test -f $(BUILD)/install_manifest.txt || { echo "nothing was installed from $(BUILD)" >&2; exit 1; }
	@xargs -d '\n' rm -fv < $(BUILD)/install_manifest.txt
	@rmdir --ignore-fail-on-non-empty $(DESTDIR)$(PREFIX)/share/kwerda $(DESTDIR)$(PREFIX)/share/doc/kwerda 2>/dev/null || true
	@if [ -z "$(DESTDIR)" ]; then \
	  ! command -v update-mime-database >/dev/null || update-mime-database $(PREFIX)/share/mime; \
	  ! command -v update-desktop-database >/dev/null || update-desktop-database -q $(PREFIX)/share/applications; \
	fi

# The package installs under /usr, built with Debian's hardening flags; dpkg-shlibdeps
# names the libraries it needs.
DEB_FLAGS = DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get
package: DEB_CPPFLAGS = $(shell $(DEB_FLAGS) CPPFLAGS)
package: DEB_CXXFLAGS = $(shell $(DEB_FLAGS) CXXFLAGS)
package: DEB_LDFLAGS = $(shell $(DEB_FLAGS) LDFLAGS)
package:
	@scripts/deps.sh package
	@cmake -S . -B $(PACKAGE_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
	  -DKWERDA_TESTS=OFF -DCMAKE_CXX_FLAGS="$(DEB_CPPFLAGS) $(DEB_CXXFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$(DEB_LDFLAGS)" >/dev/null
	@cmake --build $(PACKAGE_BUILD) -j $(JOBS)
	@cd $(PACKAGE_BUILD) && cpack -G DEB >cpack.log 2>&1 || { cat cpack.log >&2; exit 1; }
	@rm -f kwerda_*.deb && cp $(PACKAGE_BUILD)/kwerda_*.deb .
	@lintian --fail-on error kwerda_*.deb
	@ls kwerda_*.deb

screenshots: build
	@QT_QPA_PLATFORM=offscreen $(BUILD)/bin/kwerda --screenshots docs/screenshots

clean:
	rm -rf $(BUILD) $(TEST_BUILD) build-bench build-bench-window $(FUZZ_BUILD) $(PACKAGE_BUILD) kwerda_*.deb
