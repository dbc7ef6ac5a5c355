/*
 * Holds one set of base addresses for the whole process; readers get a copy, and setting replaces
 * all three together.
 */
#include "commands/trading/broker_endpoints.h"

#include "runtime/cell.h"

namespace kestrune::commands::trading {

BrokerEndpoints broker_endpoints() { return runtime::process_cell<BrokerEndpoints>().get(); }

void set_broker_endpoints(BrokerEndpoints endpoints) {
  runtime::process_cell<BrokerEndpoints>().set(std::move(endpoints));
}

}  // namespace kestrune::commands::trading
