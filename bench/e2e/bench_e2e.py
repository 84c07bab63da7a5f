#!/usr/bin/env python3
"""Whole-run figures of qelt-client against nginx on loopback, in one run:
  1. 200 files of 64 KiB through the scripts' verified-write path, against the curl command line
     fetching the same addresses sequentially and with --parallel;
  2. the time from process start to the first script "Update" with the demo package and a current
     out folder.
usage: bench_e2e.py BUILD_DIR [--files N] [--size BYTES] [--repeat R]"""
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


def run_client(client, work, seconds, marker=None, stop=None):
    """Runs the client, stopping it once the stop line has appeared; returns (seconds until the
    marker line or the end, output)."""
    args = [client, "--package", os.path.join(work, "demo.apk"), "--data", os.path.join(work, "data"),
            "--seconds", str(seconds), "--lang", "en", "--plain"]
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


def curl_time(urls, parallel, work):
    config = os.path.join(work, "curl.cfg")
    with open(config, "w") as f:
        for i, url in enumerate(urls):
            f.write(f'url = "{url}"\noutput = "{work}/curl/{i}"\n')
    os.makedirs(os.path.join(work, "curl"), exist_ok=True)
    args = ["curl", "-s", "-f", "-K", config] + (["--parallel", "--parallel-max", "8"] if parallel else [])
    start = time.monotonic()
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.monotonic() - start


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--files", type=int, default=200)
    parser.add_argument("--size", type=int, default=64 * 1024)
    parser.add_argument("--repeat", type=int, default=3)
    options = parser.parse_args()
    build = os.path.abspath(options.build)
    client = os.path.join(build, "bin", "qelt-client")
    work = tempfile.mkdtemp(prefix="qelt-bench-e2e-")
    os.chmod(work, 0o755)  # nginx workers run as another user when started by root
    nginx = None
    try:
        files = os.path.join(work, "files")
        os.makedirs(os.path.join(files, "bench"))
        rng = random.Random(7)
        for i in range(options.files):
            with open(os.path.join(files, "bench", f"f{i:03}.bin"), "wb") as f:
                f.write(rng.randbytes(options.size))
        os.makedirs(os.path.join(work, "host"))
        nginx, port = start_nginx(work, os.path.join(work, "host"))
        url = f"http://127.0.0.1:{port}/"
        subprocess.run(["bash", os.path.join(SOURCE, "samples/demo/build-demo.sh"), build, work,
                        "--update-url", url, "--files", files], check=True, stdout=subprocess.DEVNULL)
        urls = [f"{url}1.0.1/cn/bench/f{i:03}.bin" for i in range(options.files)]
        mib = options.files * options.size / (1 << 20)
        print(f"== {options.files} files of {options.size // 1024} KiB ({mib:.1f} MiB) from nginx on loopback")

        client_times, sequential, parallel = [], [], []
        for _ in range(options.repeat):
            shutil.rmtree(os.path.join(work, "data"), ignore_errors=True)
            sequential.append(curl_time(urls, False, work))
            parallel.append(curl_time(urls, True, work))
            _, output = run_client(client, work, 20, stop="resource update took")
            took = [l for l in output.splitlines() if "resource update took" in l]
            if not took:
                print("qelt-client did not run the resource update; its output ends with:")
                print("\n".join(output.splitlines()[-15:]))
                continue
            client_times.append(float(took[-1].split("took")[1].split()[0]))
        if client_times:
            print(f"qelt-client scripts (32 at a time, verified write): {min(client_times):.3f} s best of "
                  f"{len(client_times)}  ({mib / min(client_times):.1f} MiB/s)")
        if sequential:
            print(f"curl sequential:                                   {min(sequential):.3f} s")
            print(f"curl --parallel (8):                               {min(parallel):.3f} s")

        # Start-up with a current out folder: the data folder left by the last full run.
        starts = []
        for _ in range(options.repeat):
            seen, output = run_client(client, work, 10, marker="first Update", stop="first Update")
            if "first Update" not in output:
                print("no script Update was seen (the launcher did not hand over)")
                break
            starts.append(seen)
        if starts:
            print(f"== process start to first script Update, out folder current: {min(starts) * 1000:.0f} ms best, "
                  f"{sorted(starts)[len(starts) // 2] * 1000:.0f} ms median of {len(starts)}")
    finally:
        if nginx:
            nginx.terminate()
            nginx.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
