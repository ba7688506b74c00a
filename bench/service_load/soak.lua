-- Rotates over the example routes and counts the answers by status code.
-- Each thread keeps the session cookie it was given, as a browser does.
local paths = {"/Calc/add/2/3", "/Calc/multiply/6/7", "/Stream/story/soak", "/Ticker/ping",
               "/Greeter/hello?name=soak", "/Counter/visit", "/Upload/index.html"}
local threads = {}
local next_path = 0
local cookie = nil
c200, c404, cother = 0, 0, 0
others = ""  -- the other codes seen, with the path each was answered for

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
  if status == 200 then c200 = c200 + 1
  elseif status == 404 then c404 = c404 + 1
  else
    cother = cother + 1
    if #others < 400 then others = others .. status .. " " .. paths[next_path] .. "; " end
  end
end

function done()
  local ok, missing, other = 0, 0, 0
  for _, thread in ipairs(threads) do
    ok = ok + thread:get("c200")
    missing = missing + thread:get("c404")
    other = other + thread:get("cother")
    local seen = thread:get("others")
    if seen ~= "" then io.write("other answers: " .. seen .. "\n") end
  end
  io.write(string.format("answers: 200 %d, 404 %d, other %d\n", ok, missing, other))
end
