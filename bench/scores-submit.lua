-- wrk's script for bench/scores-server: sends each round of a file of
-- POST /api/scores bodies (one a line) once. A ticket ranks one round, so a
-- body sent again would only measure the refusal: thread k of n takes lines
-- k, k + n, ..., and once its bodies are out its connections wait and the
-- thread stops at its last answer. wrk's own rate counts its whole -d, so
-- done() prints its own: rounds ranked (201) over the time from the first
-- round sent to the last ranked.
--   wrk -t N -s scores-submit.lua URL -- BODIES N
-- done() prints "SUBMITTED <201s> <others> <seconds> <p99 ms> <statuses>".

local ffi = require("ffi")
ffi.cdef [[
typedef struct { long tv_sec; long tv_nsec; } piyo_timespec;
int clock_gettime(int clock, piyo_timespec *now);
]]
local CLOCK_MONOTONIC = 1
local clock_value = ffi.new("piyo_timespec")

local function now_s()
  ffi.C.clock_gettime(CLOCK_MONOTONIC, clock_value)
  return tonumber(clock_value.tv_sec) + tonumber(clock_value.tv_nsec) * 1e-9
end

local threads = {}

function setup(thread)
  thread:set("index", #threads)
  table.insert(threads, thread)
end

function init(args)
  local file, count = args[1], tonumber(args[2])
  bodies = {}
  local line_number = 0
  for line in io.lines(file) do
    if line ~= "" then
      if line_number % count == index then
        bodies[#bodies + 1] = wrk.format("POST", "/api/scores", { ["Content-Type"] = "application/json" }, line)
      end
      line_number = line_number + 1
    end
  end
  next_body = 1
  -- wrk calls request() once on its first thread, after init, to check the
  -- request it makes, and never sends it: that call must not use a round.
  checking = index == 0
  answered, created = 0, 0
  first_sent, last_created = 0, 0
  statuses = {}
end

-- A connection whose thread has no round left to send waits instead of
-- sending something else; the thread stops before the wait is over.
function delay()
  if next_body <= #bodies then return 0 end
  return 60000
end

function request()
  if checking then
    checking = false
    return bodies[1]
  end
  if next_body == 1 then first_sent = now_s() end
  local body = bodies[math.min(next_body, #bodies)]
  next_body = next_body + 1
  return body
end

function response(status)
  answered = answered + 1
  statuses[status] = (statuses[status] or 0) + 1
  if status == 201 then
    created = created + 1
    last_created = now_s()
  end
  if answered >= #bodies then wrk.thread:stop() end
end

function done(summary, latency)
  local created_all, others, first, last = 0, 0, math.huge, 0
  local by_status = {}
  for _, thread in ipairs(threads) do
    created_all = created_all + thread:get("created")
    others = others + thread:get("answered") - thread:get("created")
    local sent = thread:get("first_sent")
    if sent > 0 then first = math.min(first, sent) end
    last = math.max(last, thread:get("last_created"))
    for status, count in pairs(thread:get("statuses")) do
      by_status[status] = (by_status[status] or 0) + count
    end
  end
  local listed = {}
  for status, count in pairs(by_status) do listed[#listed + 1] = status .. ":" .. count end
  table.sort(listed)
  local seconds = (created_all > 0 and last > first) and (last - first) or 0
  io.write(string.format("SUBMITTED %d %d %.6f %.3f %s\n", created_all, others, seconds,
    latency:percentile(99.0) / 1000, table.concat(listed, ",")))
end
