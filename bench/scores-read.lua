-- wrk's script for bench/scores-server's reads: the plain GET of wrk's URL,
-- and one line the bench reads at the end:
-- "READ <requests/s> <p99 ms> <statuses over 399> <socket errors> <timeouts>".

function done(summary, latency)
  local errors = summary.errors
  io.write(string.format("READ %.1f %.3f %d %d %d\n", summary.requests / (summary.duration / 1e6),
    latency:percentile(99.0) / 1000, errors.status, errors.connect + errors.read + errors.write, errors.timeout))
end
