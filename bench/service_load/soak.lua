-- Rotates over the example routes and counts the answers: 200, the other
-- codes the runtime answers with (304, 403, 404, 500, 501; a service being
-- replaced answers 404 or 500 for a moment), and anything else.
-- Each thread keeps the session cookie it was given, as a browser does.
local paths = {"/Calc/add/2/3", "/Calc/multiply/6/7", "/Stream/story/soak", "/Ticker/ping",
               "/Greeter/hello?name=soak", "/Counter/visit", "/Upload/index.html"}
local known = {[304] = true, [403] = true, [404] = true, [500] = true, [501] = true}
local threads = {}
local next_path = 0
local cookie = nil
ok, runtime, other = 0, 0, 0
others = ""  -- the codes outside the runtime's

function setup(thread)
  table.insert(threads, thread)
end

function request()
  next_path = next_path % #paths + 1
  local headers = cookie and {Cookie = cookie} or nil
  return wrk.format("GET", paths[next_path], headers)
end

function response(status, headers)
  local set = headers["Set-Cookie"]
  if set then cookie = set:match("^[^;]+") end
  if status == 200 then ok = ok + 1
  elseif known[status] then runtime = runtime + 1
  else
    other = other + 1
    if #others < 200 then others = others .. status .. " " end
  end
end

function done()
  local sums = {0, 0, 0}
  for _, thread in ipairs(threads) do
    sums[1] = sums[1] + thread:get("ok")
    sums[2] = sums[2] + thread:get("runtime")
    sums[3] = sums[3] + thread:get("other")
    if thread:get("others") ~= "" then io.write("other answers: " .. thread:get("others") .. "\n") end
  end
  io.write(string.format("answers: 200 %d, runtime codes %d, other %d\n", sums[1], sums[2], sums[3]))
end
