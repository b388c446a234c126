/*
 * Implements the print lock as numbered tickets: m_proximo is the next number to hand out and
 * m_atendendo the one being served. Release and Cancela move the service number on, and numbers
 * given up before their turn stay in m_cancelados until they are reached.
 */
#include "labels/SecaoImpressao.h"

TFixCriticalSection SecaoImpressao;

std::uint64_t TFixCriticalSection::Reserva()
{
    std::lock_guard lock(m_mutex);
    return m_proximo++;
}

bool TFixCriticalSection::Acquire(std::uint64_t lugar, const std::atomic<bool> &desiste)
{
    std::unique_lock lock(m_mutex);
    m_vez.wait(lock, [&] { return m_atendendo == lugar || desiste; });
    // The turn is tested before desiste, so when both hold the lock is granted and must be
    // released.
    if (m_atendendo == lugar)
        return true;
    m_cancelados.insert(lugar);
    return false;
}

void TFixCriticalSection::Acorda()
{
    // Holding the mutex keeps the wake-up from falling between a waiter's look at its flag and its
    // sleep.
    std::lock_guard lock(m_mutex);
    m_vez.notify_all();
}

void TFixCriticalSection::Release()
{
    std::lock_guard lock(m_mutex);
    ++m_atendendo;
    avanca();
    m_vez.notify_all();
}

void TFixCriticalSection::Cancela(std::uint64_t lugar)
{
    std::lock_guard lock(m_mutex);
    if (lugar == m_atendendo) {
        ++m_atendendo;
        avanca();
        m_vez.notify_all();
    } else {
        m_cancelados.insert(lugar);
    }
}

void TFixCriticalSection::avanca()
{
    // With 4 and 5 cancelled, releasing 3 goes on to 6; a cancelled number left in place would
    // stop the line.
    while (m_cancelados.erase(m_atendendo) > 0)
        ++m_atendendo;
}
