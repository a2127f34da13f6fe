#pragma once
// The fields each endpoint reads from its form, beyond the ones every request carries.

#include "tracker/protocol/field_reader.hpp"
#include "tracker/store/store.hpp"

namespace tracker {

// What a form reader fills in: the player a handshake describes, or the report to store.
struct EndpointFields {
    InitializeFields player;
    AcceptedRequest report;
};

// Reads and checks one endpoint's fields; a problem is left in `fields`.
using FormReader = void (*)(FieldReader& fields, EndpointFields& out);

void readInitializeForm(FieldReader& fields, EndpointFields& out);
void readProgressForm(FieldReader& fields, EndpointFields& out);
void readSessionForm(FieldReader& fields, EndpointFields& out);
void readPaymentForm(FieldReader& fields, EndpointFields& out);
void readPushAttributesForm(FieldReader& fields, EndpointFields& out);
void readAbTestAttributesForm(FieldReader& fields, EndpointFields& out);
void readAdvertiserIdForm(FieldReader& fields, EndpointFields& out);
void readPerformanceForm(FieldReader& fields, EndpointFields& out);

}  // namespace tracker
