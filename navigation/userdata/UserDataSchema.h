/*
 * UserDataSchema.h — the four tables of "User.data" (wpt, route, routePts,
 * ipt) as one text of CREATE TABLE IF NOT EXISTS statements, generated from
 * schema.sql, which tools/userdata/make-userdata also reads.
 */
#ifndef NAVIGATION_USERDATA_USERDATASCHEMA_H
#define NAVIGATION_USERDATA_USERDATASCHEMA_H

extern const wchar_t kUserDataSchema[];

#endif  // NAVIGATION_USERDATA_USERDATASCHEMA_H
