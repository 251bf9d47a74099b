/*
 * Copies rows from an ODBC query into an open engine data set through a batch move. The
 * constructor ties connection, query and move together; after that a caller sets the destination,
 * connects, opens the query and executes, in that order.
 */
#include "designers/odbc/LmxODBCImport.h"

#include "api/dataset/NvxDataSet.h"

namespace designers {

namespace {

// A bare table name read whole; anything else is a statement as it stands.
std::string OdbcImportStatement(const std::string& Sql) {
  // Orders becomes SELECT * FROM "Orders", and a quote inside the name is doubled. Empty text
  // passes through unchanged.
  const bool bareName = !Sql.empty() && Sql.find_first_of(" \t\r\n") == std::string::npos;
  if (!bareName) return Sql;
  std::string quoted = "\"";
  for (const char ch : Sql) {
    quoted += ch;
    if (ch == '"') quoted += '"';
  }
  return "SELECT * FROM " + quoted + "\"";
}

} // namespace

TLmxODBCImport::TLmxODBCImport() {
  query_.SetConnection(&connection_);
  batchMove_.Direction = nvx::external::TBatchMoveDirection::bmdImport;
  batchMove_.Mode = nvx::external::TNvxBatchMode::tbmAppend;
  batchMove_.RecalcAutoInc = false;
  batchMove_.SetDataSet(&query_);
}

TLmxODBCImport::~TLmxODBCImport() {
  // Undoes the links before the members themselves are destroyed.
  batchMove_.SetDataSet(nullptr);
  batchMove_.SetNvxDataSet(nullptr);
  query_.SetConnection(nullptr);
}

void TLmxODBCImport::Connect(const std::string& DataSource, const std::string& UserName,
                             const std::string& Password) {
  connection_.Connect(DataSource, UserName, Password);
}

void TLmxODBCImport::OpenQuery(const std::string& Sql) {
  query_.Close();
  query_.SetCommandText(OdbcImportStatement(Sql));
  query_.Open();
}

int32_t TLmxODBCImport::Execute() {
  // Both ends must be open before the move is touched; otherwise EOdbcImport is raised and no row
  // is copied.
  if (destination_ == nullptr || !destination_->Active())
    throw EOdbcImport("Die Zieltabelle des ODBC-Imports ist nicht geöffnet");
  if (!query_.Active()) throw EOdbcImport("Keine ODBC-Abfrage geöffnet");
  batchMove_.SetNvxDataSet(destination_);
  batchMove_.Execute();
  return batchMove_.MovedCount();
}

} // namespace designers
