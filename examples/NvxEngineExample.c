/* A small C program that uses the engine only through its shared library and
 * <norvex/NvxEngine.h>: it makes (or opens) a database, a table with a key, an
 * index and a memo, inserts records, queries them with SQL and with a native
 * condition, edits one, deletes one, then closes the database, opens it again
 * and reads the table back.
 *
 * Build: cc -std=c11 -Wall -Werror example.c $(pkg-config --cflags --libs nvxengine)
 * Usage: nvx_engine_example <folder>   (the database is made in <folder>/db) */
#define _POSIX_C_SOURCE 200809L

#include <norvex/NvxEngine.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

enum { kName = 2, kOrt = 3, kNotiz = 4 };

/* Stops the program with the interface's text of Code when Code is negative. */
static int32_t Check(int32_t Code, const char* What) {
  if (Code >= 0) return Code;
  char text[256];
  NvxGetErrorText((int16_t)Code, text, sizeof text - 1);
  printf("%s failed: %d %s\n", What, (int)Code, text);
  exit(1);
}

/* The current record of a cursor, read and written through its buffer. */
typedef struct {
  int16_t Cursor;
  int32_t Size;
  uint8_t* Bytes;
} Record;

static Record ReadCurrent(int16_t Cursor) {
  Record record = {Cursor, Check(NvxCursorGetRecordSize(Cursor), "GetRecordSize"), NULL};
  record.Bytes = calloc((size_t)record.Size, 1);
  if (record.Bytes == NULL) Check(NVX_OUT_OF_MEMORY, "calloc");
  Check(NvxCursorReadRecord(Cursor, record.Bytes, record.Size), "ReadRecord");
  return record;
}

static NvxColumnInfo Column(int16_t Cursor, int16_t Number) {
  NvxColumnInfo info;
  Check(NvxCursorGetColumnInfo(Cursor, Number, (uint8_t*)&info), "GetColumnInfo");
  return info;
}

static const char* Text(const Record* R, int16_t Number, char* Buffer, int32_t Size) {
  const NvxColumnInfo info = Column(R->Cursor, Number);
  NvxFieldGetString(R->Bytes, &info, Buffer, Size);
  return Buffer;
}

static void SetText(Record* R, int16_t Number, const char* Value) {
  const NvxColumnInfo info = Column(R->Cursor, Number);
  NvxFieldSetString(R->Bytes, &info, Value);
}

static void Store(Record* R) { Check(NvxCursorSetRecord(R->Cursor, R->Bytes, R->Size), "SetRecord"); }

static void Release(Record* R) { free(R->Bytes); }

/* Whether a customer of that name is in the table (NachName is unique). */
static int Exists(int16_t Cursor, const char* Name) {
  char16_t key[64];
  size_t at = 0;
  for (; Name[at] != '\0' && at + 1 < sizeof key / sizeof key[0]; ++at) key[at] = (unsigned char)Name[at];
  key[at] = 0;
  uint8_t exact = 1;
  return Check(NvxCursorSearchKey(Cursor, "NachName", key, &exact), "SearchKey") > 0 && exact;
}

/* Inserts a customer unless the table has one of that name (as after an
 * earlier run of this program). */
static void Insert(int16_t Cursor, const char* Name, const char* Ort, const char* Notiz) {
  if (Exists(Cursor, Name)) {
    printf("%s is there already\n", Name);
    return;
  }
  Check(NvxCursorInsert(Cursor), "Insert");
  Record record = ReadCurrent(Cursor);
  SetText(&record, kName, Name);
  SetText(&record, kOrt, Ort);
  Store(&record);
  Release(&record);
  Check(NvxCursorWriteBlob(Cursor, kNotiz, (const uint8_t*)Notiz, (int32_t)strlen(Notiz)), "WriteBlob");
  Check(NvxCursorPostInsert(Cursor), "PostInsert");
  printf("inserted %s (%s), record %d\n", Name, Ort, (int)NvxCursorGetRecordNumber(Cursor));
}

/* The memo of the current record, NUL-terminated, in Buffer. */
static const char* Memo(int16_t Cursor, char* Buffer, int32_t Size) {
  int16_t tag = 0;
  const int32_t length = Check(NvxCursorGetBlobSize(Cursor, kNotiz, 0, &tag), "GetBlobSize");
  if (length >= Size) Check(NVX_BUFFER_TOO_SMALL, "Memo");
  if (length > 0) Check(NvxCursorReadBlob(Cursor, (uint8_t*)Buffer, length), "ReadBlob");
  Buffer[length] = '\0';
  return Buffer;
}

static void PrintMarked(int16_t Cursor, const char* Title) {
  printf("%s: %d\n", Title, (int)NvxCursorGetMarkCount(Cursor));
  Check(NvxCursorSetMarkedOnly(Cursor, 1), "SetMarkedOnly");
  for (int16_t at = NvxCursorFirst(Cursor); at == 1; at = NvxCursorMove(Cursor, 1) == 0 ? 1 : 0) {
    Record record = ReadCurrent(Cursor);
    char name[64], ort[64], notiz[256];
    printf("  %s, %s: %s\n", Text(&record, kName, name, sizeof name), Text(&record, kOrt, ort, sizeof ort),
           Memo(Cursor, notiz, sizeof notiz));
    Release(&record);
  }
  Check(NvxCursorSetMarkedOnly(Cursor, 0), "SetMarkedOnly");
}

static void PrintInNameOrder(int16_t Cursor) {
  Check(NvxCursorSetIndex(Cursor, "NachName", 0), "SetIndex");
  printf("in name order:");
  for (int16_t at = NvxCursorFirst(Cursor); at == 1; at = NvxCursorMove(Cursor, 1) == 0 ? 1 : 0) {
    Record record = ReadCurrent(Cursor);
    char name[64];
    printf(" %s", Text(&record, kName, name, sizeof name));
    Release(&record);
  }
  printf("\n");
}

static void CreateKunden(int16_t Session) {
  NvxTableSpec table;
  memset(&table, 0, sizeof table);
  strcpy(table.name, "Kunden");
  table.level = 5;
  NvxColumnInfo columns[4];
  memset(columns, 0, sizeof columns);
  const struct {
    const char* Name;
    uint16_t Type;
    int32_t Size;
    const char* Detail;
  } wanted[4] = {{"Nr", NVX_RECORD_ID, 1, "Name"}, {"Name", NVX_STRING, 30, ""}, {"Ort", NVX_STRING, 20, ""},
                 {"Notiz", NVX_MEMO, 0, ""}};
  for (int i = 0; i < 4; ++i) {
    strcpy(columns[i].name, wanted[i].Name);
    columns[i].type = wanted[i].Type;
    columns[i].size = wanted[i].Size;
    strcpy(columns[i].detail, wanted[i].Detail);
  }
  NvxKeySpec key;
  memset(&key, 0, sizeof key);
  strcpy(key.name, "NachName");
  strcpy(key.columns, "Name");
  Check(NvxCreateTable(Session, (const uint8_t*)&table, u"", 4, (const uint8_t*)columns, 1, (const uint8_t*)&key, 0,
                       NULL, 0, NULL),
        "CreateTable");
  const int16_t kunden = Check(NvxOpenTable(Session, u"Kunden", u"", NVX_TABLE_ALL_RIGHTS, 0, 0), "OpenTable");
  Check(NvxTableCreateIndex(kunden, "NachOrt", "Ort, Name", 0, 0, NULL), "CreateIndex");
  printf("table Kunden created with the key NachName and the index NachOrt\n");
}

int main(int argc, char** argv) {
  if (argc < 2) {
    printf("usage: nvx_engine_example <folder>\n");
    return 2;
  }
  char location[4096];
  if (snprintf(location, sizeof location, "%s/db", argv[1]) >= (int)sizeof location) return 2;
  (void)mkdir(argv[1], 0700);
  const int fresh = mkdir(location, 0700) == 0;

  Check(NvxEngStart(), "EngStart");
  const int16_t session = (int16_t)Check(NvxCreateSession(""), "CreateSession");
  if (fresh) Check(NvxCreateDatabase(session, NVX_DIRECTORY_DATABASE, location, 1, 1, u""), "CreateDatabase");
  Check(NvxOpenDatabase(session, location, u"", u"", 4096, 0), "OpenDatabase");
  printf("database %s open\n", location);
  if (NvxTableExists(session, "Kunden") == 0) CreateKunden(session);

  /* The database lists its tables in its catalogue and opens them with it:
   * opening one again hands back the same handle. */
  const int16_t kunden = (int16_t)Check(NvxOpenTable(session, u"Kunden", u"", NVX_TABLE_ALL_RIGHTS, 0, 0), "OpenTable");
  const int16_t cursor = (int16_t)Check(NvxCursorOpen(kunden, "Beispiel"), "CursorOpen");
  Insert(cursor, "Meier", "Aachen", "zahlt bar");
  Insert(cursor, "Schulze", "Bonn", "Stammkunde seit 1999");
  Insert(cursor, "Albers", "Aachen", "");
  printf("records: %d\n", (int)NvxTableGetRecordCount(kunden));

  Check(NvxCursorSetSqlFilter(cursor, u"Ort = 'Aachen'", 1), "SetSqlFilter");
  PrintMarked(cursor, "SQL filter Ort = 'Aachen'");
  Check(NvxCursorClearMarks(cursor), "ClearMarks");
  Check(NvxCursorMarkMatching(cursor, u"Name > 'M'", 1, NULL), "MarkMatching");
  PrintMarked(cursor, "native condition Name > 'M'");
  Check(NvxCursorClearMarks(cursor), "ClearMarks");

  uint8_t exact = 1;
  Check(NvxCursorSetIndex(cursor, "NachName", 0), "SetIndex");
  Check(NvxCursorSearchKey(cursor, "NachName", u"Schulze", &exact), "SearchKey");
  Check(NvxCursorEdit(cursor), "Edit");
  Record edited = ReadCurrent(cursor);
  SetText(&edited, kOrt, "Berlin");
  Store(&edited);
  Release(&edited);
  Check(NvxCursorPost(cursor), "Post");
  Record shown = ReadCurrent(cursor);
  char ort[64];
  printf("edited Schulze: now in %s\n", Text(&shown, kOrt, ort, sizeof ort));
  Release(&shown);

  Check(NvxCursorSearchKey(cursor, "NachName", u"Albers", &exact), "SearchKey");
  Check(NvxCursorDelete(cursor), "Delete");
  printf("deleted Albers; records: %d\n", (int)NvxTableGetRecordCount(kunden));
  PrintInNameOrder(cursor);
  Check(NvxCursorClose(cursor), "CursorClose");
  Check(NvxCloseDatabase(session), "CloseDatabase");

  /* Opened again, as a program that starts anew does. */
  Check(NvxOpenDatabase(session, location, u"", u"", 4096, 0), "OpenDatabase");
  const int16_t again = (int16_t)Check(NvxOpenTable(session, u"Kunden", u"", NVX_TABLE_ALL_RIGHTS, 0, 0), "OpenTable");
  const int16_t reader = (int16_t)Check(NvxCursorOpen(again, "Wieder"), "CursorOpen");
  printf("reopened: records %d; ", (int)NvxTableGetRecordCount(again));
  PrintInNameOrder(reader);
  Check(NvxCursorClose(reader), "CursorClose");
  Check(NvxCloseDatabase(session), "CloseDatabase");
  Check(NvxDeleteSession(session), "DeleteSession");
  NvxEngStop();
  printf("done\n");
  return 0;
}
