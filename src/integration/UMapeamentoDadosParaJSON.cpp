/*
 * Holds the fixed tables that pair a dataset column with a JSON member and a value kind, one list
 * for each kind of object the operations build. One constant object fills all the lists in its
 * constructor, and references at namespace level expose them under the names the operations use.
 * Within this file objects are initialised from top to bottom, so the blank column name must stay
 * above the object whose constructor uses it. Static objects of other source files must not read
 * the lists while they are being initialised, as that order is not fixed.
 */
#include "integration/UMapeamentoDadosParaJSON.h"

namespace karvo::integration {

namespace {

using T = TJSONTipoCampo;

// Entries whose dataset column is a single blank never match a column: they always carry
// the default of their kind.
const QString kSemColuna = QStringLiteral(" ");

// Gathers the lists in one object so that a single constructor fills them and they can be constant
// from then on.
struct Listas
{
    // The schedule operation writes one object per dataset row from this list and hands over the
    // invoice array, built from MapeamentoNotaFiscal, as an additional text.
    TMapeamentoDadosParaJSON MapeamentoEscalaAbate;
    TMapeamentoDadosParaJSON MapeamentoNotaFiscal;
    TMapeamentoDadosParaJSON MapeamentoClassificacaoAbate;
    TMapeamentoDadosParaJSON MapeamentoPesoResgate;
    TMapeamentoDadosParaJSON MapeamentoAtualizaPeso;
    TMapeamentoDadosParaJSON MapeamentoCancelaPeso;
    TMapeamentoDadosParaJSON MapeamentoCorrelacionamentoAbate;
    TMapeamentoDadosParaJSON MapeamentoCodigoBarras;

    // The arguments of Add are the dataset column, the JSON member and the value kind, in that
    // order. The first two are both texts, so swapping them would compile and only show up in the
    // data sent. Each block binds l to its own list, which keeps an entry from landing in another
    // one.
    Listas()
    {
        {
            auto &l = MapeamentoEscalaAbate;
            l.Add(QStringLiteral("NUMERO_ORDEM_PRODUCAO"), QStringLiteral("nr_op"), T::tpString);
            l.Add(QStringLiteral("DATA_ABATE"), QStringLiteral("dt_abate"), T::tpDate);
            l.Add(QStringLiteral("CNPJ_FRIGORIFICO"), QStringLiteral("cnpj_emp_destino"), T::tpString);
            l.Add(QStringLiteral("PROPRIEDADE_RURAL"), QStringLiteral("faz_nome"), T::tpString);
            l.Add(QStringLiteral("NUMERO_CAR"), QStringLiteral("faz_num_car"), T::tpString);
            l.Add(QStringLiteral("INCRA"), QStringLiteral("faz_num_incra"), T::tpString);
            // This member has no source column, yet it stays listed so that the object still names
            // it. Putting a real column name in place of the blank would let it carry data.
            l.Add(kSemColuna, QStringLiteral("faz_num_lar_lau"), T::tpString);
            l.Add(kSemColuna, QStringLiteral("faz_num_licenca_ambiental"), T::tpString);
            l.Add(kSemColuna, QStringLiteral("faz_num_licenca_operacao"), T::tpString);
            l.Add(QStringLiteral("NIRF"), QStringLiteral("faz_num_nirf"), T::tpString);
            l.Add(kSemColuna, QStringLiteral("faz_num_sisbov"), T::tpString);
            l.Add(QStringLiteral("PROPRIEDADE_ENDERECO"), QStringLiteral("faz_endereco"), T::tpString);
            l.Add(QStringLiteral("PROPRIEDADE_CIDADE"), QStringLiteral("faz_cidade"), T::tpString);
            l.Add(QStringLiteral("PROPRIEDADE_ESTADO"), QStringLiteral("faz_estado"), T::tpString);
            l.Add(QStringLiteral("PROPRIEDADE_CEP"), QStringLiteral("faz_cep"), T::tpString);
            // The lot sent here is the one in ID_LOTE_ECOTRACE. The weight rescue and weight
            // cancel lists take it from the same column, while the lists with lower-case columns
            // read nr_lote_abate instead.
            l.Add(QStringLiteral("ID_LOTE_ECOTRACE"), QStringLiteral("nr_lote_abate"), T::tpString);
            // SEQUENCIA feeds the schedule number here, but in the weight lists a column of the
            // same name feeds in_nr_sequencial. The lists read different datasets, so a column's
            // meaning cannot be carried over from one to another.
            l.Add(QStringLiteral("SEQUENCIA"), QStringLiteral("nr_escala_abate"), T::tpString);
            l.Add(QStringLiteral("SEQUENCIA_INICIAL_LOTE"), QStringLiteral("nr_seq_abate"), T::tpString);
            l.Add(QStringLiteral("CURRAIS"), QStringLiteral("nr_currais"), T::tpString);
            l.Add(QStringLiteral("SIGLA"), QStringLiteral("mercado"), T::tpString);
            // The only integer of this list; apart from the dates, the other entries are texts,
            // including those that look like numbers.
            l.Add(QStringLiteral("QUANTIDADE"), QStringLiteral("qtde"), T::tpInteger);
            l.Add(QStringLiteral("ESPECIE"), QStringLiteral("tipo_animal"), T::tpString);
            l.Add(QStringLiteral("GTAS"), QStringLiteral("gtas"), T::tpString);
            l.Add(QStringLiteral("NOME_PRODUTOR"), QStringLiteral("prod_nome_razaosocial"), T::tpString);
            l.Add(QStringLiteral("CNPJ_PROPRIEDADE"), QStringLiteral("prod_cpf_cnpj"), T::tpString);
            l.Add(QStringLiteral("INSCRICAO_PRODUTOR"), QStringLiteral("prod_num_ie"), T::tpString);
            l.Add(QStringLiteral("NUMERO_RG"), QStringLiteral("prod_rg"), T::tpString);
            l.Add(QStringLiteral("RG_ORGAO_EMISSOR"), QStringLiteral("prod_rg_orgaoemissor"), T::tpString);
            l.Add(QStringLiteral("DATA_NASCIMENTO_FORNECEDOR"), QStringLiteral("prod_dt_nascimento"), T::tpDate);
            // From here on the address columns without a prefix fill the producer's members
            // (prod_). The farm's address comes from the PROPRIEDADE_ columns above and fills the
            // faz_ members.
            l.Add(QStringLiteral("ENDERECO"), QStringLiteral("prod_endereco"), T::tpString);
            l.Add(QStringLiteral("CIDADE"), QStringLiteral("prod_cidade"), T::tpString);
            l.Add(QStringLiteral("UF"), QStringLiteral("prod_estado"), T::tpString);
            l.Add(QStringLiteral("CEP"), QStringLiteral("prod_cep"), T::tpString);
            l.Add(QStringLiteral("E_MAIL"), QStringLiteral("prod_email"), T::tpString);
            // A date without a column, so it carries the date kind's default rather than the empty
            // text of its neighbours' kind.
            l.Add(kSemColuna, QStringLiteral("dt_alteracao_escala"), T::tpDate);
            l.Add(QStringLiteral("NUMERO_MONITORAMENTO_TAC"), QStringLiteral("id_monitoramento"), T::tpString);
        }
        {
            // Used for the invoice array inside each schedule object and not sent on its own.
            auto &l = MapeamentoNotaFiscal;
            l.Add(QStringLiteral("CHAVE_ACESSO"), QStringLiteral("chave"), T::tpString);
            l.Add(QStringLiteral("NUMERO_NOTA_FISCAL_PRODUTOR"), QStringLiteral("numero"), T::tpString);
            l.Add(QStringLiteral("SERIE"), QStringLiteral("serie"), T::tpString);
        }
        {
            // The members are mostly the column name with "in_" in front. Four break that pattern
            // and must be looked up here: id_contusao becomes in_flag_contusao, data_abate becomes
            // in_dt_abate, id_escala_abate becomes in_nr_escala_abate, and in_dif keeps its name.
            auto &l = MapeamentoClassificacaoAbate;
            l.Add(QStringLiteral("id_acabamento"), QStringLiteral("in_id_acabamento"), T::tpInteger);
            l.Add(QStringLiteral("id_conformacao"), QStringLiteral("in_id_conformacao"), T::tpInteger);
            l.Add(QStringLiteral("id_contusao"), QStringLiteral("in_flag_contusao"), T::tpInteger);
            l.Add(QStringLiteral("data_abate"), QStringLiteral("in_dt_abate"), T::tpDate);
            l.Add(QStringLiteral("id_destino_abate"), QStringLiteral("in_id_destino_abate"), T::tpInteger);
            // The kind does not follow from the "id_" prefix: this one is numeric,
            // in_id_empresa_abate below is a text, and the other identifiers in the list are
            // integers.
            l.Add(QStringLiteral("id_destino_mercado"), QStringLiteral("in_id_destino_mercado"), T::tpNumeric);
            l.Add(QStringLiteral("st_genero_animal"), QStringLiteral("in_st_genero_animal"), T::tpString);
            l.Add(QStringLiteral("st_forn_cpf_cnpj"), QStringLiteral("in_st_forn_cpf_cnpj"), T::tpString);
            l.Add(QStringLiteral("id_escala_abate"), QStringLiteral("in_nr_escala_abate"), T::tpInteger);
            l.Add(QStringLiteral("id_empresa_abate"), QStringLiteral("in_id_empresa_abate"), T::tpString);
            l.Add(QStringLiteral("st_forn_ie"), QStringLiteral("in_st_forn_ie"), T::tpString);
            l.Add(QStringLiteral("id_status_integracao"), QStringLiteral("in_id_status_integracao"), T::tpInteger);
            l.Add(QStringLiteral("nr_banda"), QStringLiteral("in_nr_banda"), T::tpInteger);
            l.Add(QStringLiteral("id_maturidade"), QStringLiteral("in_id_maturidade"), T::tpInteger);
            l.Add(QStringLiteral("nr_lote_abate"), QStringLiteral("in_nr_lote_abate"), T::tpString);
            l.Add(QStringLiteral("id_raca"), QStringLiteral("in_id_raca"), T::tpInteger);
            l.Add(QStringLiteral("nr_sequencial"), QStringLiteral("in_nr_sequencial"), T::tpInteger);
            l.Add(QStringLiteral("nr_sequencial_final"), QStringLiteral("in_nr_sequencial_final"), T::tpInteger);
            l.Add(QStringLiteral("st_sisbov"), QStringLiteral("in_st_sisbov"), T::tpString);
            l.Add(QStringLiteral("st_chip"), QStringLiteral("in_st_chip"), T::tpString);
            l.Add(QStringLiteral("peso"), QStringLiteral("in_peso"), T::tpNumeric);
            l.Add(QStringLiteral("in_dif"), QStringLiteral("in_dif"), T::tpString);
            l.Add(QStringLiteral("cod_barra_ind"), QStringLiteral("in_cod_barra_ind"), T::tpString);
        }
        {
            // Read for one dataset row per call. It holds the entries of MapeamentoAtualizaPeso
            // plus the lot, so a change to a shared member usually concerns both lists.
            auto &l = MapeamentoPesoResgate;
            l.Add(QStringLiteral("DATA_ABATE"), QStringLiteral("in_dt_abate"), T::tpDate);
            l.Add(QStringLiteral("SEQUENCIA"), QStringLiteral("in_nr_sequencial"), T::tpInteger);
            l.Add(QStringLiteral("CARCACA"), QStringLiteral("in_nr_banda"), T::tpInteger);
            l.Add(QStringLiteral("PESO"), QStringLiteral("in_peso"), T::tpNumeric);
            l.Add(QStringLiteral("ID_LOTE_ECOTRACE"), QStringLiteral("in_nr_lote_abate"), T::tpString);
        }
        {
            auto &l = MapeamentoAtualizaPeso;
            l.Add(QStringLiteral("DATA_ABATE"), QStringLiteral("in_dt_abate"), T::tpDate);
            l.Add(QStringLiteral("SEQUENCIA"), QStringLiteral("in_nr_sequencial"), T::tpInteger);
            l.Add(QStringLiteral("CARCACA"), QStringLiteral("in_nr_banda"), T::tpInteger);
            l.Add(QStringLiteral("PESO"), QStringLiteral("in_peso"), T::tpNumeric);
        }
        {
            // Names the weighing to cancel by date, sequence, side and lot, and carries no weight.
            // The cancel operation fills it from the last row of its dataset.
            auto &l = MapeamentoCancelaPeso;
            l.Add(QStringLiteral("DATA_ABATE"), QStringLiteral("in_dt_abate"), T::tpDate);
            l.Add(QStringLiteral("SEQUENCIA"), QStringLiteral("in_nr_sequencial"), T::tpInteger);
            l.Add(QStringLiteral("CARCACA"), QStringLiteral("in_nr_banda"), T::tpInteger);
            l.Add(QStringLiteral("ID_LOTE_ECOTRACE"), QStringLiteral("in_nr_lote_abate"), T::tpString);
        }
        {
            // The members of this operation start with "v_" instead of "in_", and the "st_" of the
            // supplier columns is dropped: st_forn_ie becomes v_forn_ie.
            auto &l = MapeamentoCorrelacionamentoAbate;
            l.Add(QStringLiteral("data_abate"), QStringLiteral("v_dt_abate"), T::tpDate);
            l.Add(QStringLiteral("st_forn_cpf_cnpj"), QStringLiteral("v_forn_cpf_cnpj"), T::tpString);
            l.Add(QStringLiteral("st_forn_ie"), QStringLiteral("v_forn_ie"), T::tpString);
            // The column is spelled nfs and the member nfes.
            l.Add(QStringLiteral("forn_nfs"), QStringLiteral("v_forn_nfes"), T::tpString);
            l.Add(QStringLiteral("nr_lote_abate"), QStringLiteral("v_nr_lote_abate"), T::tpString);
            l.Add(QStringLiteral("nr_sequencial"), QStringLiteral("v_nr_sequencial"), T::tpInteger);
            l.Add(QStringLiteral("nr_sequencial_final"), QStringLiteral("v_nr_sequencial_final"), T::tpInteger);
            l.Add(QStringLiteral("id_escala_abate"), QStringLiteral("v_nr_escala_abate"), T::tpInteger);
        }
        {
            // The object built from this list is not sent as it stands.
            // MontaParametrosCodigoBarras parses it again and looks up these four member names as
            // literal texts to write a query string. A member renamed only here would reach the
            // service as an empty parameter.
            auto &l = MapeamentoCodigoBarras;
            // The date column is dt_abate here, but data_abate in the classification and
            // correlation lists.
            l.Add(QStringLiteral("dt_abate"), QStringLiteral("in_dt_abate"), T::tpDate);
            l.Add(QStringLiteral("nr_sequencial"), QStringLiteral("in_nr_sequencial"), T::tpInteger);
            l.Add(QStringLiteral("nr_lote_abate"), QStringLiteral("in_nr_lote_abate"), T::tpString);
            l.Add(QStringLiteral("nr_lado"), QStringLiteral("in_nr_lado"), T::tpInteger);
        }
    }
};

// Built in this order at load time.
const Listas g_listas;

} // namespace

// These references copy nothing; they name the members of g_listas and are usable for as long as
// that object lives.
const TMapeamentoDadosParaJSON &MapeamentoEscalaAbate = g_listas.MapeamentoEscalaAbate;
const TMapeamentoDadosParaJSON &MapeamentoNotaFiscal = g_listas.MapeamentoNotaFiscal;
const TMapeamentoDadosParaJSON &MapeamentoClassificacaoAbate = g_listas.MapeamentoClassificacaoAbate;
const TMapeamentoDadosParaJSON &MapeamentoPesoResgate = g_listas.MapeamentoPesoResgate;
const TMapeamentoDadosParaJSON &MapeamentoAtualizaPeso = g_listas.MapeamentoAtualizaPeso;
const TMapeamentoDadosParaJSON &MapeamentoCancelaPeso = g_listas.MapeamentoCancelaPeso;
const TMapeamentoDadosParaJSON &MapeamentoCorrelacionamentoAbate = g_listas.MapeamentoCorrelacionamentoAbate;
const TMapeamentoDadosParaJSON &MapeamentoCodigoBarras = g_listas.MapeamentoCodigoBarras;

} // namespace karvo::integration
