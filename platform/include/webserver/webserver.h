// Everything a handler module of the web server can use, in one include. Each
// header says what its types are and on which threads they may be used.
#pragma once

#include "webserver/esp.h"
#include "webserver/ma_alias.h"
#include "webserver/ma_data_stream.h"
#include "webserver/ma_handler.h"
#include "webserver/ma_host.h"
#include "webserver/ma_limits.h"
#include "webserver/ma_md5.h"
#include "webserver/ma_module.h"
#include "webserver/ma_request.h"
#include "webserver/ma_request_match.h"
#include "webserver/ma_server.h"
#include "webserver/ma_session.h"
#include "webserver/ma_url.h"
#include "webserver/mpr_buf.h"
#include "webserver/mpr_file.h"
#include "webserver/mpr_hash.h"
#include "webserver/mpr_list.h"
#include "webserver/mpr_log.h"
#include "webserver/mpr_string.h"
#include "webserver/mpr_var.h"
