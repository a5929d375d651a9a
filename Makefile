.PHONY: run test build bench clean

run:
	scripts/run

test:
	scripts/test

build:
	scripts/install-deps
	scripts/build

bench:
	scripts/install-deps
	scripts/build
	scripts/bench

clean:
	rm -rf build ui/dist
