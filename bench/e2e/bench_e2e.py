#!/usr/bin/env python3
"""Whole-run figures of qelt-client against nginx on loopback, in one run:
  1. hot updates through the demo's update script (verified, crash-safe writes): 200 files of 64 KiB
     and 100 / 1,000 / 10,000 files of 4 KiB, each against two baselines on the same addresses:
     - bare curl --parallel (as many in flight as the client), bodies to plain files;
     - the same durable work done by a plain program: curl --parallel into temporary names beside
       the targets, then e2e_durable_finish (plain C++) checks each file's CRC-32 (zlib), fsyncs and
       renames it, and fsyncs the folder once at the end (the cheapest form that still makes every
       rename durable). It works on as many threads as the client writes on: a disk merges flushes
       that wait together, so one flush after another would make the baseline slow, not the
       client fast;
  2. the time from process start to the first script "Update" with the demo package and a current
     out folder, at 30 and 60 fps.
Every run's figures are printed beside the best, so that a cost that grows from run to run shows.
usage: bench_e2e.py BUILD_DIR [--repeat R] [--quick] [--sizes COUNTxBYTES,...] [--no-startup]
                    [--client-prefix COMMAND]"""
import argparse
import os
import random
import shutil
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_nginx(work, root):
    prefix = os.path.join(work, "nginx")
    os.makedirs(os.path.join(prefix, "temp"), exist_ok=True)
    port = free_port()
    temp = os.path.join(prefix, "temp")
    with open(os.path.join(prefix, "nginx.conf"), "w") as conf:
        conf.write(f"""worker_processes 1;
error_log {prefix}/error.log;
pid {prefix}/nginx.pid;
events {{ worker_connections 512; }}
http {{
  access_log off;
  client_body_temp_path {temp}/body; proxy_temp_path {temp}/proxy; fastcgi_temp_path {temp}/fcgi;
  uwsgi_temp_path {temp}/uwsgi; scgi_temp_path {temp}/scgi;
  server {{ listen 127.0.0.1:{port}; root {root}; }}
}}
""")
    proc = subprocess.Popen(["/usr/sbin/nginx", "-p", prefix, "-c", os.path.join(prefix, "nginx.conf"),
                             "-g", "daemon off;"])
    for _ in range(200):
        try:
            socket.create_connection(("127.0.0.1", port), timeout=0.1).close()
            return proc, port
        except OSError:
            time.sleep(0.025)
    proc.kill()
    sys.exit("nginx did not start")


CLIENT_PREFIX = []  # a command the client runs under (a profiler), from --client-prefix


def run_client(client, work, seconds, marker=None, stop=None, fps=None):
    """Runs the client, stopping it once the stop line has appeared; returns (seconds until the
    marker line or the end, output)."""
    args = CLIENT_PREFIX + [client, "--package", os.path.join(work, "demo.apk"), "--data", os.path.join(work, "data"),
            "--seconds", str(seconds), "--lang", "en", "--plain"] + (["--fps", str(fps)] if fps else [])
    start = time.monotonic()
    proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    seen, lines = None, []
    for line in proc.stdout:
        lines.append(line)
        if seen is None and marker and marker in line:
            seen = time.monotonic() - start
        if stop and stop in line:
            proc.terminate()
    proc.wait()
    return (seen if seen is not None else time.monotonic() - start), "".join(lines)


PARALLEL = 32  # downloads in flight, as the demo's update script keeps them


def curl_time(urls, work, outputs):
    config = os.path.join(work, "curl.cfg")
    with open(config, "w") as f:
        for url, out in zip(urls, outputs):
            f.write(f'url = "{url}"\noutput = "{out}"\n')
    args = ["curl", "-s", "-f", "-K", config, "--parallel", "--parallel-max", str(PARALLEL)]
    start = time.monotonic()
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.monotonic() - start


def bare_curl(urls, work):
    folder = os.path.join(work, "curl")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    return curl_time(urls, work, [os.path.join(folder, str(i)) for i in range(len(urls))])


FLUSHING_THREADS = 8  # as many as the client's durable writer uses


def durable_baseline(urls, crcs, work, build):
    folder = os.path.join(work, "durable")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    temps = [os.path.join(folder, f".{i}.part") for i in range(len(urls))]
    targets = [os.path.join(folder, str(i)) for i in range(len(urls))]
    listing = "".join(f"{t}\t{d}\t{c}\n" for t, d, c in zip(temps, targets, crcs))
    start = time.monotonic()
    curl_time(urls, work, temps)
    finished = subprocess.run([os.path.join(build, "bench", "e2e", "e2e_durable_finish"), folder, str(FLUSHING_THREADS)],
                              input=listing, text=True)
    if finished.returncode != 0:
        sys.exit("baseline: a file failed its crc check, flush or rename")
    return time.monotonic() - start


def host_list(work):
    """(name, crc) of every file the demo host lists."""
    listed = []
    for root, _, names in os.walk(os.path.join(work, "host")):
        if "files.txt" in names and os.sep + "cn" in root:
            with open(os.path.join(root, "files.txt")) as f:
                for line in f:
                    parts = line.strip().split(",")
                    if len(parts) == 3:
                        listed.append((parts[0], parts[1], os.path.relpath(root, os.path.join(work, "host"))))
    return listed


def hot_update(build, client, work, port, count, size, repeat):
    """Best client time and both baselines for `count` files of `size` bytes."""
    url = f"http://127.0.0.1:{port}/"
    files = os.path.join(work, "files")
    shutil.rmtree(files, ignore_errors=True)
    shutil.rmtree(os.path.join(work, "host"), ignore_errors=True)
    os.makedirs(os.path.join(files, "bench"))
    os.makedirs(os.path.join(work, "host"), exist_ok=True)
    rng = random.Random(7)
    for i in range(count):
        with open(os.path.join(files, "bench", f"f{i:05}.bin"), "wb") as f:
            f.write(rng.randbytes(size))
    subprocess.run(["bash", os.path.join(SOURCE, "samples/demo/build-demo.sh"), build, work,
                    "--update-url", url, "--files", files], check=True, stdout=subprocess.DEVNULL)
    listed = host_list(work)
    urls = [f"{url}{where}/{name}" for name, _, where in listed]
    crcs = [crc for _, crc, _ in listed]
    client_times, durable, bare = [], [], []
    for _ in range(repeat):
        shutil.rmtree(os.path.join(work, "data"), ignore_errors=True)
        bare.append(bare_curl(urls, work))
        durable.append(durable_baseline(urls, crcs, work, build))
        _, output = run_client(client, work, 120, stop="resource update took")
        took = [l for l in output.splitlines() if "resource update took" in l]
        if not took or "some failed" in output:
            print("qelt-client did not complete the resource update; its output ends with:")
            print("\n".join(output.splitlines()[-15:]))
            continue
        client_times.append(float(took[-1].split("took")[1].split()[0]))
    return client_times, durable, bare, len(listed)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--quick", action="store_true", help="skip the 10,000-file size")
    parser.add_argument("--sizes", help="only these hot updates, as COUNTxBYTES separated by commas (200x65536)")
    parser.add_argument("--no-startup", action="store_true", help="skip the start-up figures")
    parser.add_argument("--client-prefix", help="run the client under this command, such as "
                        "'perf record -g -o /tmp/client.data --' (split at spaces)")
    options = parser.parse_args()
    if options.client_prefix:
        CLIENT_PREFIX.extend(options.client_prefix.split())
    build = os.path.abspath(options.build)
    client = os.path.join(build, "bin", "qelt-client")
    work = tempfile.mkdtemp(prefix="qelt-bench-e2e-")
    os.chmod(work, 0o755)  # nginx workers run as another user when started by root
    nginx = None
    try:
        os.makedirs(os.path.join(work, "host"))
        nginx, port = start_nginx(work, os.path.join(work, "host"))
        sizes = [(200, 64 * 1024), (100, 4096), (1000, 4096)] + ([] if options.quick else [(10000, 4096)])
        if options.sizes:
            sizes = [tuple(int(n) for n in item.split("x")) for item in options.sizes.split(",")]
        print(f"== hot update from nginx on loopback, {PARALLEL} in flight; best of {options.repeat}")
        print(f"{'files':>7} {'size':>7} {'client s':>9} {'durable s':>10} {'curl s':>8} {'vs durable':>11} {'vs curl':>8}"
              f" {'client ms/file':>15}")
        for count, size in sizes:
            clients, durables, bares, listed = hot_update(build, client, work, port, count, size, options.repeat)
            if not clients:
                print(f"{count:>7} {size // 1024:>5}Ki   (client failed)")
                continue
            c, d, b = min(clients), min(durables), min(bares)
            print(f"{count:>7} {size // 1024:>5}Ki {c:>9.3f} {d:>10.3f} {b:>8.3f} {c / d:>10.2f}x {c / b:>7.2f}x"
                  f" {c * 1000 / listed:>15.3f}")
            runs = lambda times: " ".join(f"{t:.3f}" for t in times)
            print(f"{'':>16}runs: client {runs(clients)} | durable {runs(durables)} | curl {runs(bares)}")

        # Start-up with a current out folder: the data folder left by the last full run.
        for fps in () if options.no_startup else (30, 60):
            starts = []
            for _ in range(max(options.repeat, 5)):
                seen, output = run_client(client, work, 10, marker="first Update", stop="first Update", fps=fps)
                if "first Update" not in output:
                    print("no script Update was seen (the launcher did not hand over)")
                    break
                starts.append(seen)
            if starts:
                print(f"== process start to first script Update at {fps} fps, out folder current: "
                      f"{min(starts) * 1000:.0f} ms best, {sorted(starts)[len(starts) // 2] * 1000:.0f} ms median "
                      f"of {len(starts)}")
    finally:
        if nginx:
            nginx.terminate()
            nginx.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
