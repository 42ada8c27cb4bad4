# Sourced by the Windows scripts that compare with the Linux build: sets
# linux_cli to the Linux zoltrav-jig-cli (ZJIG_LINUX_CLI, else
# build/bin/zoltrav-jig-cli, else built engine-only into the Windows build
# folder). Needs: src (the tree), out (the Windows build folder).
linux_cli=${ZJIG_LINUX_CLI:-$src/build/bin/zoltrav-jig-cli}
if [ ! -x "$linux_cli" ]; then
    cmake -S "$src" -B "$out/linux" -G Ninja -DZJIG_ENGINE_ONLY=ON -DZJIG_BENCHMARKS=OFF \
        -DZJIG_TESTS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
    nice ninja -C "$out/linux" zoltrav-jig-cli >/dev/null
    linux_cli=$out/linux/bin/zoltrav-jig-cli
fi
