#pragma once
#include <string>

// Time texts. A program time is seconds since 1970 on the local clock: the local offset
// is already in the number, so its broken-down fields are its UTC fields (never apply
// the local zone to it again). Functions that depend on today take the current program
// time as an argument; the one-argument forms use the program clock.

// StrToTime: numbers in the text (digits and ".") are assigned in order to the mask's
// letters: D day, H hour, M minute once an hour was given (month before that), S
// seconds with fraction, Y year; other mask letters drop their number. Year, month and
// day not given are today's; a year below 1900 gets 2000 added. A month or day that
// the calendar does not have gives the not-a-number marker.
double TextToTimeWithMask(const std::string& text, const std::string& mask, double now);
double TextToTimeWithMask(const std::string& text, const std::string& mask);

// The free-form time of scripts and sequences ("5d1m", "1m5d", "12h30m", "-1h30m").
// A "-" anywhere makes it relative: the answer is then minus the number of seconds.
// Absolute times default to today at the current hour; one M letter is the month when
// it comes before a given day, else the minute; with two or more the first is the
// month and the last the minute. A month or day that the calendar does not have gives
// the not-a-number marker.
double TextToTime(const std::string& text, double now);
double TextToTime(const std::string& text);

// "26y12m12d  05h53m29", with the flag followed by "." and the milliseconds. Times
// before 1970 (and from the year 10000) have an empty date part.
std::string FormatTimeStamp(double time, bool withMilliseconds);

// The locale's "%c" form with "." and the milliseconds right after the seconds
// ("Sat Dec 12 05:53:29.250 2026" in the C locale).
std::string FormatTimeLocale(double time);

// Elapsed seconds as " 1h 2m 5.500": hours and minutes when present, each below 10
// with a blank before it; seconds whole or with three decimals. Negative durations get
// a "-" in front; missing values are "NaN" / "-NaN".
std::string FormatDuration(double seconds);

// "1h30m", "1.5h", "2m30", "90": H, M and S multiply the number before them; a number
// left at the end is seconds. Blank parts count nothing; a part that is no number
// makes the whole duration the not-a-number marker.
double ParseDuration(const std::string& text);

// The time of day of a duration as "h:mm:ss.ss" (whole days dropped, "-" for negative
// values), rounded to hundredths with the carry taken into minutes and hours.
std::string FormatClockDuration(double seconds);
