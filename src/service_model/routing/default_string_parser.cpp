/*
 * Matches a list of quoted defaults with a Boost.Spirit Classic grammar whose actions collect the
 * pairs while the match is running. The key and value actions each store their text in the parser,
 * and the pair action then copies both to the caller's vector. Actions are not undone when a later
 * part of the text fails, so output can hold pairs although status reports an error.
 */
#include "service_model/routing/default_string_parser.h"

#include <boost/spirit/include/classic_confix.hpp>
#include <boost/spirit/include/classic_escape_char.hpp>

#include "service_model/common/belmix_logger.h"
#include "service_model/routing/routing_grammar.h"

namespace belmix {
namespace {

namespace sp = boost::spirit::classic;
using routing_grammar::Rule;

// A double quote, characters or C escapes (a backslash and an octal number,
// 'x' and a hexadecimal number, or any other character), a double quote.
const Rule& QuotedValueRule() {
  // Built once and free of actions. MatchList attaches its action to its own use of the rule, so
  // parsers on several threads can share it.
  static const Rule rule = sp::confix_p('"', *sp::c_escape_ch_p, '"');
  return rule;
}

}  // namespace

// Holds a pointer because Spirit copies actions into the grammar; all copies must write to the
// same parser.
class DefaultStringParser::SetKeyFunctor {
 public:
  explicit SetKeyFunctor(DefaultStringParser& parser) : parser_(&parser) {}
  void operator()(const char* first, const char* last) const {
    parser_->currentKey_ = hj::brx::WString(first, static_cast<uint32_t>(last - first));
  }

 private:
  DefaultStringParser* parser_;
};

// Stores the matched quoted text less its two quotes.
class DefaultStringParser::SetValueFunctor {
 public:
  explicit SetValueFunctor(DefaultStringParser& parser) : parser_(&parser) {}
  void operator()(const char* first, const char* last) const {
    // The rule matches only with both quotes present, so the length is at least 2 and the
    // subtraction cannot wrap. A quoted ab spans 4 characters and gives length 2; an empty pair of
    // quotes gives 0.
    parser_->currentValue_ = hj::brx::WString(first + 1, static_cast<uint32_t>(last - first - 2));
  }

 private:
  DefaultStringParser* parser_;
};

// Runs after a whole pair has matched, when the key and value actions have already stored that
// pair's texts.
class DefaultStringParser::PushKeyValuePairFunctor {
 public:
  explicit PushKeyValuePairFunctor(DefaultStringParser& parser) : parser_(&parser) {}
  void operator()(const char*, const char*) const {
    parser_->output_->emplace_back(parser_->currentKey_, parser_->currentValue_);
  }

 private:
  DefaultStringParser* parser_;
};

bool DefaultStringParser::MatchList(const char* first, const char* last) {
  const auto blanks = *sp::blank_p;  // spaces and tabs only
  const auto key = sp::ch_p(':') >> routing_grammar::NameRule()[SetKeyFunctor(*this)];
  const auto value = QuotedValueRule()[SetValueFunctor(*this)];
  const auto keyValuePair = (blanks >> key >> blanks >> sp::ch_p('=') >> blanks >> value >>
                             blanks)[PushKeyValuePairFunctor(*this)];
  const auto list = keyValuePair >> *(blanks >> sp::ch_p(',') >> blanks >> keyValuePair);
  // full demands that the whole range is consumed. With a comma after the last pair, the list
  // matches up to the comma and the result is false, though the earlier pairs are already in
  // output.
  return sp::parse(first, last, list).full;
}

void DefaultStringParser::parse(Pairs& output, const hj::brx::WString& text,
                                hj::brx::StatusChain& status) {
  const hj::traceengine::FunctionTraceScope scope(Logger(), kTagDefaultStringParser,
                                                  "DefaultStringParser::parse");
  if (status.IsError()) return;
  // Must be set before matching, because the pair action writes through it.
  output_ = &output;
  routing_grammar::ParseWholeText(
      text, status, [this](const char* first, const char* last) { return MatchList(first, last); });
  if (status.IsError()) {
    HJ_TRACE(Logger(), kTagDefaultStringResult, scope.Function(), "Parse Failure from (%s)",
             hj::brx::NString(text).c_str());
  } else {
    HJ_TRACE(Logger(), kTagDefaultStringResult, scope.Function(), "Parsed  %d pairs from (%s)",
             static_cast<int>(output.size()), hj::brx::NString(text).c_str());
  }
}

}  // namespace belmix
