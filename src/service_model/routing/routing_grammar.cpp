/*
 * Builds the shared name rule on first use and hands out the same object afterwards.
 */
#include "service_model/routing/routing_grammar.h"

#include <boost/spirit/include/classic_chset.hpp>

namespace belmix::routing_grammar {

const Rule& NameRule() {
  static const Rule rule = +boost::spirit::classic::chset_p("a-zA-Z0-9_");
  return rule;
}

}  // namespace belmix::routing_grammar
