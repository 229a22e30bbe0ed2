# The three programs, the scripts, the workflow and the man pages in an image:
# built and packaged on Debian 12, then the package installed into a slim
# Debian 12 image with what the scripts and the workflow use.
#
#   podman build -t smallgenome-tools -f Containerfile .     (or docker build)
#   podman run --rm -v "$PWD:/data" smallgenome-tools Tolvane -i reads.bam -f ref.fa -o counts.txt
FROM debian:12 AS build
RUN apt-get update \
 && apt-get install -y --no-install-recommends g++ cmake make pkg-config libhts-dev dpkg-dev file \
 && rm -rf /var/lib/apt/lists/*
COPY . /src
RUN cmake -S /src -B /build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTS=OFF -DBUILD_BENCHMARKS=OFF \
 && cmake --build /build -j"$(nproc)" \
 && cd /build && cpack -G DEB

FROM debian:12-slim
COPY --from=build /build/smallgenome-tools_*.deb /tmp/
RUN apt-get update \
 && apt-get install -y --no-install-recommends /tmp/smallgenome-tools_*.deb \
      python3-matplotlib tabix man-db \
 && rm -rf /var/lib/apt/lists/* /tmp/smallgenome-tools_*.deb
WORKDIR /data
CMD ["Tolvane", "--help"]
